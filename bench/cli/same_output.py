#!/usr/bin/env python3
"""Runs every tarnwerk-cli command with two binaries over the same inputs and prints where they
differ: standard output, standard error, exit status, and the files a command wrote (bytes and
mode). For a change that must not change behaviour (a refactoring, a speed-up): run it with the
binary before and the one after; every difference it prints is one to explain.

The inputs: tests/cli/fixtures, tests/cli/sites, tests/cli/level5 (levels 0-4; level 5 too with
--level5, which needs Chromium), a small set of files of every kind written here (scripts, style
sheets, feeds, JSON, text, odd file names), and the benchmark site (bench/cli/make_site.py, PAGES
pages, both the large pages and the small ones); and each of them (level5 aside) as the old binary's
protect leaves it with either method, as a second run of check and protect reads it. The commands:
encode in every format, with --json and both charsets; decoder; the help texts; check at levels 0-4 with and without --json;
protect --dry-run (text and JSON), --out and --in-place on copies, with both methods.

Each binary runs in the same folder with the same relative paths, on a fresh copy of the inputs,
so that paths in the output are the same bytes.

Usage: same_output.py OLD_BINARY NEW_BINARY [--pages N] [--level5] [--only WORD] [--keep DIR]
Exit status: 0 the same, 1 differences (printed), 2 usage error."""

import argparse
import difflib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(ROOT, "tests", "cli", "fixtures")
SITES = os.path.join(ROOT, "tests", "cli", "sites")
LEVEL5 = os.path.join(ROOT, "tests", "cli", "level5")

# Files of every kind with the forms each kind reads, and names a printer must quote.
KINDS = {
    "page.html": '<p>a@b.de <a href="mailto:c&#64;d.de">x</a></p><script>var m = "e" + "@" + "f.de";</script>\n',
    "script.js": ('var a = "x\\x40y.de", b = "x\\100y.de", c = "x\\u{0000000040}y.de", d = "x\\u0040y.de";\n'
                  'var e = "p\\\nq@r.de", f = "s\\0@t.de", g = "u\\141@v.de", h = \'w\' + \'@\' + \'z.de\';\n'
                  'var i = "%6D%61il@to.de", j = "\\uD83D\\uDE00@emoji.de";\n'),
    "style.css": 'a::after { content: "x\\40 y.de"; } b::after { content: "m\\000040n.de"; }\n',
    "index.json": '["a\\u0040b.de", "c@d.de", "e\\u00e9@f.de", "x\\nab@c.de", "\\ud83d\\ude00@e.de"]\n',
    "feed.xml": ('<?xml version="1.0" encoding="utf-8"?>\n<rss version="2.0"><channel><title>t@u.de</title><item>'
                 '<description>&lt;p&gt;a@b.de &lt;a href="mailto:c@d.de"&gt;c&lt;/a&gt;&lt;/p&gt;</description>'
                 '<description><![CDATA[<p>e@f.de<script>var m="g"+"@"+"h.de"</script></p>]]></description>'
                 '<!-- i@j.de --><link>https://k@l.de/</link></item></channel></rss>\n'),
    "broken.xml": "<r>\n<a>a@b.de</b></r>\n",
    "broken.json": '{"a": [1,\n "b@c.de"',
    "notes.txt": "Mail:\n  a@b.de and x%40y.de\n",
    "latin1.txt": "M\xfcller: a@b.de\n",
    "with space.html": "<p>a@b.de</p>\n",
    "quote\"and\\back.html": "<p>a@b.de</p>\n",
    "new\nline.html": "<p>a@b.de</p>\n",
    "new\nline.js": "var a = 'a@b.de';\n",
    "utf16.txt": "a@b.de\n",
    "binary.png": "\x89PNG\r\n\x1a\n\x00\x00a@b.de",
}


class Run:
    def __init__(self, name, args, inputs=(), writes=False, out_dir=None):
        self.name = name
        self.args = args
        self.inputs = inputs  # the input sets copied into the folder before the run
        self.writes = writes  # the input copies are compared after the run (--in-place)
        self.out_dir = out_dir  # a folder the run writes, compared after it


def write_kinds(folder):
    os.makedirs(folder, exist_ok=True)
    for name, text in KINDS.items():
        if name in ("latin1.txt", "binary.png"):
            data = text.encode("latin-1")
        elif name == "utf16.txt":
            data = text.encode("utf-16")  # with its byte order mark
        else:
            data = text.encode("utf-8")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # A page whose rewrites before its charset declaration protect leaves out, under a name to quote.
    shutil.copy(os.path.join(FIXTURES, "charset-declaration-near-1024.html"), os.path.join(folder, "left\nalone.html"))


def make_inputs(store, pages, level5):
    """The input sets, each a folder under store."""
    sets = {}
    sets["fixtures"] = FIXTURES
    sets["sites"] = SITES
    if os.path.isdir(LEVEL5):
        sets["level5"] = LEVEL5
    kinds = os.path.join(store, "kinds")
    write_kinds(kinds)
    sets["kinds"] = kinds
    if pages > 0:
        for name, extra in (("site", []), ("small", ["--small"])):
            folder = os.path.join(store, name)
            subprocess.run([sys.executable, os.path.join(HERE, "make_site.py"), folder, str(pages), *extra],
                           check=True, stdout=subprocess.DEVNULL)
            sets[name] = folder
    return sets


def add_protected(sets, store, binary):
    """Each set as protect (both methods, by binary) leaves it, beside the set: what a second run reads."""
    click = ["--method", "click", "--decoder-url", "/tarnwerk-decode.js"]
    for name in [n for n in sets if n != "level5"]:
        for method_name, method in (("protected", []), ("click-protected", click)):
            folder = os.path.join(store, f"{name}-{method_name}")
            shutil.rmtree(folder, ignore_errors=True)
            subprocess.run([binary, "protect", *method, "--out", folder, sets[name]], cwd=store,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if os.path.isdir(folder):
                sets[f"{name}-{method_name}"] = folder


def runs(sets, level5):
    every = [name for name in sets if name != "level5"] + (["level5"] if "level5" in sets else [])
    out = []
    # encode, decoder and the help texts
    addresses = ["info@example.org", "M\u00fcller@b\u00fccher.de", "a+b@c.de", "not-an-address", ""]
    for address in addresses:
        for fmt in ["mailto", "unicode", "link", "script", "all", "click"]:
            for charset in ["utf-8", "windows-1252"]:
                for json_flag in [[], ["--json"]]:
                    out.append(Run(f"encode {fmt} {charset} {json_flag} {address!r}",
                                   ["encode", address, "--format", fmt, "--charset", charset, *json_flag]))
        out.append(Run(f"encode subject name {address!r}",
                       ["encode", address, "--subject", "Gr\u00fc\u00dfe & mehr?", "--name", "Kontakt"]))
        out.append(Run(f"encode click label {address!r}",
                       ["encode", address, "--format", "click", "--label", "Schreiben", "--fallback", "/kontakt"]))
    out.append(Run("encode label without click", ["encode", "a@b.de", "--label", "x"]))
    out.append(Run("encode bad format", ["encode", "a@b.de", "--format", "nope"]))
    out.append(Run("decoder", ["decoder"]))
    out.append(Run("decoder --integrity", ["decoder", "--integrity"]))
    for words in [["--help"], ["--version"], ["encode", "--help"], ["check", "--help"], ["protect", "--help"],
                  ["decoder", "--help"], [], ["nope"], ["check"], ["protect", "x"]]:
        out.append(Run(" ".join(words) or "(no arguments)", words))
    # check
    for name in every:
        top = 5 if name == "level5" and level5 else 4
        for level in range(top + 1):
            for json_flag in [[], ["--json"]]:
                out.append(Run(f"check {name} --level {level} {json_flag}",
                               ["check", "--level", str(level), *json_flag, name], inputs=[name]))
    out.append(Run("check sites --shard 2/3", ["check", "--shard", "2/3", "sites"], inputs=["sites"]))
    out.append(Run("check missing and file", ["check", "missing", "kinds/page.html"], inputs=["kinds"]))
    # protect
    click = ["--method", "click", "--decoder-url", "/tarnwerk-decode.js"]
    for name in every:
        for method_name, method in (("references", []), ("click", click)):
            out.append(Run(f"protect {name} {method_name} --dry-run",
                           ["protect", "--dry-run", *method, name], inputs=[name]))
            out.append(Run(f"protect {name} {method_name} --dry-run --json",
                           ["protect", "--dry-run", "--json", *method, name], inputs=[name]))
            out.append(Run(f"protect {name} {method_name} --out",
                           ["protect", "--out", "protected", *method, name], inputs=[name], out_dir="protected"))
            out.append(Run(f"protect {name} {method_name} --out --json",
                           ["protect", "--json", "--out", "protected", *method, name], inputs=[name],
                           out_dir="protected"))
            out.append(Run(f"protect {name} {method_name} --in-place",
                           ["protect", "--in-place", *method, name], inputs=[name], writes=True))
    out.append(Run("protect --out inside its input", ["protect", "--out", "kinds/out", "kinds"], inputs=["kinds"],
                   writes=True))
    out.append(Run("protect --in-place twice the same file",
                   ["protect", "--in-place", "kinds/page.html", "kinds/page.html"], inputs=["kinds"], writes=True))
    return out


def snapshot(folder):
    """Every file and folder under folder: relative path -> (mode, bytes or None for a folder)."""
    files = {}
    if not os.path.lexists(folder):
        return files
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(dirs + names):
            path = os.path.join(top, name)
            info = os.lstat(path)
            rel = os.path.relpath(path, folder)
            if stat.S_ISDIR(info.st_mode):
                files[rel] = (stat.S_IMODE(info.st_mode), None)
            elif stat.S_ISLNK(info.st_mode):
                files[rel] = (0, b"-> " + os.readlink(path).encode("utf-8", "surrogateescape"))
            else:
                with open(path, "rb") as f:
                    files[rel] = (stat.S_IMODE(info.st_mode), f.read())
    return files


def run_once(binary, run, sets, work):
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    for name in run.inputs:
        shutil.copytree(sets[name], os.path.join(work, name), symlinks=True)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    result = subprocess.run([binary, *run.args], cwd=work, capture_output=True, env=env, timeout=600)
    written = {}
    if run.writes:
        for name in run.inputs:
            written.update({os.path.join(name, k): v for k, v in snapshot(os.path.join(work, name)).items()})
    if run.out_dir:
        written.update({os.path.join(run.out_dir, k): v
                        for k, v in snapshot(os.path.join(work, run.out_dir)).items()})
    return result.returncode, result.stdout, result.stderr, written


def text_diff(old, new, label, limit):
    lines = list(difflib.unified_diff(old.decode("utf-8", "replace").splitlines(),
                                      new.decode("utf-8", "replace").splitlines(),
                                      f"old {label}", f"new {label}", lineterm="", n=1))
    if len(lines) > limit:
        lines = lines[:limit] + [f"... ({len(lines) - limit} more lines of difference)"]
    return "\n".join(lines)


def compare(old, new, limit):
    """The differences between two runs' results, as lines to print."""
    out = []
    if old[0] != new[0]:
        out.append(f"  exit status: {old[0]} -> {new[0]}")
    for index, label in ((1, "stdout"), (2, "stderr")):
        if old[index] != new[index]:
            out.append(text_diff(old[index], new[index], label, limit))
    for path in sorted(set(old[3]) | set(new[3])):
        before, after = old[3].get(path), new[3].get(path)
        if before == after:
            continue
        if before is None or after is None:
            out.append(f"  file {path!r}: {'only written by the new binary' if before is None else 'not written by the new binary'}")
        elif before[0] != after[0]:
            out.append(f"  file {path!r}: mode {before[0]:o} -> {after[0]:o}")
        else:
            out.append(text_diff(before[1] or b"", after[1] or b"", repr(path), limit))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--pages", type=int, default=60, help="pages of the benchmark site (0: none)")
    parser.add_argument("--level5", action="store_true", help="also check --level 5 (needs Chromium)")
    parser.add_argument("--only", help="only the runs whose name holds this word")
    parser.add_argument("--keep", help="make the inputs and run in this folder, and keep it")
    parser.add_argument("--lines", type=int, default=40, help="lines of difference shown per output")
    args = parser.parse_args()
    for binary in (args.old, args.new):
        if not os.access(binary, os.X_OK):
            parser.error(f"{binary}: not an executable")
    old_binary, new_binary = os.path.abspath(args.old), os.path.abspath(args.new)
    base = args.keep or tempfile.mkdtemp(prefix="same-output-")
    os.makedirs(base, exist_ok=True)
    try:
        sets = make_inputs(os.path.join(base, "inputs"), args.pages, args.level5)
        add_protected(sets, os.path.join(base, "inputs"), old_binary)
        work = os.path.join(base, "run")
        every = [r for r in runs(sets, args.level5) if not args.only or args.only in r.name]
        differing = 0
        for run in every:
            old = run_once(old_binary, run, sets, work)
            new = run_once(new_binary, run, sets, work)
            differences = compare(old, new, args.lines)
            if differences:
                differing += 1
                print(f"DIFFERS: {run.name}  (tarnwerk-cli {' '.join(map(repr, run.args))})")
                print("\n".join(differences))
        print(f"{len(every)} runs, {differing} differ" + ("" if differing else ": the same output"))
        return 1 if differing else 0
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
