#!/usr/bin/env python3
"""Packs the release archive into a scratch folder and checks what it holds.

  check_archive.py <cmake> <build-dir> <package-name>
"""
import os
import subprocess
import sys
import tempfile
import zipfile

cmake, build, name = sys.argv[1:4]
cpack = os.path.join(os.path.dirname(cmake), "cpack")
problems = []
with tempfile.TemporaryDirectory() as scratch:
    subprocess.run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-B", scratch],
                   check=True, stdout=subprocess.DEVNULL)
    archive = os.path.join(scratch, name + ".zip")
    if not os.path.exists(archive):
        sys.exit(f"no archive {name}.zip; cpack made: {os.listdir(scratch)}")
    with zipfile.ZipFile(archive) as z:
        files = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = sorted(f"{name}/{f}" for f in ("tarnwerk.exe", "tarnwerk.chm", "LIESMICH.txt", "README.txt"))
        if files != expected:
            problems.append(f"files\n  expected: {expected}\n  actual:   {files}")
        for readme, codec in (("LIESMICH.txt", "cp1252"), ("README.txt", "ascii")):
            path = f"{name}/{readme}"
            if path not in files:
                continue
            data = z.read(path)
            try:
                data.decode(codec)
            except UnicodeDecodeError as error:
                problems.append(f"{readme} is not {codec}: {error}")
            if data.count(b"\n") != data.count(b"\r\n") or not data.endswith(b"\r\n"):
                problems.append(f"{readme}: not every line ends in CR LF")
        for path, built in ((f"{name}/tarnwerk.exe", "tarnwerk.exe"), (f"{name}/tarnwerk.chm", "tarnwerk.chm")):
            if path in files:
                data = z.read(path)
                magic = {"tarnwerk.exe": b"MZ", "tarnwerk.chm": b"ITSF"}[built]
                if not data.startswith(magic):
                    problems.append(f"{path} does not start with {magic!r}")
if problems:
    print("\n".join(problems))
    sys.exit(1)
print(f"{name}.zip holds {', '.join(expected)}")
