#!/usr/bin/env python3
"""The Debian package of tarnwerk-cli and the plain install, as a user gets them: `cpack -G DEB`
makes a package of the program and its man page that lintian accepts without errors, with the
libraries the program links among its dependencies; `cmake --install` installs the program and
the man page tarnwerk-cli.1, which man renders.

Usage: check_deb.py <host build folder>"""

import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile


def run(*arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, timeout=240, **options)


def main():
    build = sys.argv[1]
    failures = []
    for program in ("lintian", "dpkg-deb", "man"):
        if shutil.which(program) is None:
            sys.exit(f"{program} is not on PATH (bash scripts/setup installs it)")
    with tempfile.TemporaryDirectory(prefix="tarnwerk-deb-") as work:
        packed = run("cpack", "-G", "DEB", "-B", work, cwd=build)
        debs = glob.glob(os.path.join(work, "tarnwerk-cli_*.deb"))
        if packed.returncode != 0 or len(debs) != 1:
            sys.exit(f"cpack made no package ({packed.returncode}): {packed.stdout[-2000:]} {packed.stderr[-2000:]}")
        deb = debs[0]

        contents = run("dpkg-deb", "--contents", deb).stdout
        files = sorted(line.split()[-1] for line in contents.splitlines() if not line.startswith("d"))
        expected = ["./usr/bin/tarnwerk-cli", "./usr/share/doc/tarnwerk-cli/changelog.gz",
                    "./usr/share/doc/tarnwerk-cli/copyright", "./usr/share/man/man1/tarnwerk-cli.1.gz"]
        if files != expected:
            failures.append(f"package holds {files}, not {expected}")
        depends = run("dpkg-deb", "--field", deb, "Depends").stdout
        for library in ("libgumbo1", "libexpat1", "libstdc++6"):
            if library not in depends:
                failures.append(f"Depends lacks {library}: {depends.strip()}")

        checked = run("lintian", "--no-tag-display-limit", deb)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        if errors or checked.returncode not in (0, 1):
            failures.append(f"lintian ({checked.returncode}):\n" + checked.stdout + checked.stderr)
        print(f"{os.path.basename(deb)}: lintian {len(errors)} errors, "
              f"{sum(line.startswith('W:') for line in checked.stdout.splitlines())} warnings")

        unpacked = os.path.join(work, "root")
        run("dpkg-deb", "--extract", deb, unpacked)
        with gzip.open(os.path.join(unpacked, "usr/share/man/man1/tarnwerk-cli.1.gz"), "rt") as f:
            packaged_page = f.read()

        prefix = os.path.join(work, "prefix")
        installed = run("cmake", "--install", build, "--prefix", prefix)
        if installed.returncode != 0:
            failures.append(f"cmake --install failed: {installed.stderr}")
        found = sorted(os.path.relpath(os.path.join(r, n), prefix) for r, _, ns in os.walk(prefix) for n in ns)
        if found != ["bin/tarnwerk-cli", "share/man/man1/tarnwerk-cli.1"]:
            failures.append(f"cmake --install installed {found}")
        else:
            with open(os.path.join(prefix, "share/man/man1/tarnwerk-cli.1"), encoding="utf-8") as f:
                if f.read() != packaged_page:
                    failures.append("the package's man page is not the one cmake --install installs")
            page = run("man", "-l", os.path.join(prefix, "share/man/man1/tarnwerk-cli.1"),
                       env={**os.environ, "MANWIDTH": "100", "MAN_KEEP_FORMATTING": ""}).stdout
            for words in ("NAME", "tarnwerk-cli - check and protect", "COMMANDS", "protect --in-place",
                          "EXIT STATUS"):
                if words not in page:
                    failures.append(f"the man page lacks {words!r}")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
