#!/usr/bin/env python3
"""The tarnwerk-cli benchmark (not a test): `check` and `protect` over a generated site of more than
200 MB (pages, their feeds and a search index), side by side with the parsers alone on the same
files (gumbo for pages, expat for feeds, nlohmann-json for the index), in one thread and on every core.
Prints wall time and peak memory (maximum resident set) of each run and the ratio to the parser
alone of the same thread count. Then the many small pages most sites are made of (10,000 pages of
about 1 KB), where the cost is the files, not the parsing: `protect --out` beside `check` on the
same pages, as a ratio to check. Last, the gate's usual run against grep's yardstick (ripgrep with
the address pattern, `rg -c`): check and a second protect on the protected site with the addresses
protect leaves alone taken out (and ten readable ones put in), on the protected small pages and on
the protected site as it is, each pair run in turn (A B A B ...) and the median of the per-pair
ratios of wall and CPU time given. The sites are generated under the build folder and never committed.

Usage: python3 bench/cli/run.py [BUILD_DIR] [--small-only] [--grep-only]   (default build/host; build it first)"""

import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = 3200
SMALL_PAGES = 10000
MEASURE = None
PATTERN = r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}"
# What protect leaves alone on every generated page (a style comment, an inline script, an
# email_off region): taken out, the protected site is one that passes the gate.
LEFT_ALONE = (b"webmaster@example.org", b"ops@example.net", b"presse@example.com")


def measure(command):
    """Wall time in seconds and peak resident memory in MB of one run of command."""
    result = subprocess.run([MEASURE, *command], capture_output=True, text=True)
    seconds, peak_kb, code = result.stdout.split()
    if int(code) not in (0, 1):
        sys.exit(f"{command[0]} failed ({code}): {result.stderr[-2000:]}")
    return float(seconds), int(peak_kb) / 1024


def best_of(runs, command):
    results = [measure(command) for _ in range(runs)]
    return min(r[0] for r in results), max(r[1] for r in results)


def best_fresh(runs, command, out):
    """As best_of, with the output folder removed before each run: a first build of the site."""
    results = []
    for _ in range(runs):
        shutil.rmtree(out, ignore_errors=True)
        results.append(measure(command))
    return min(r[0] for r in results), max(r[1] for r in results)


def generated(site, pages, *options):
    marker = os.path.join(site, f".complete-{pages}")
    if not os.path.exists(marker):
        shutil.rmtree(site, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_site.py"), site, str(pages), *options], check=True)
        open(marker, "w").close()


def small_pages(binary, build, cores):
    site = os.path.join(build, "bench-small-site")
    out = os.path.join(build, "bench-small-out")
    generated(site, SMALL_PAGES, "--small")
    print(f"\n{SMALL_PAGES} pages of about 1 KB; best of 5 runs")
    print(f"{'run':<36}{'threads':>8}{'time s':>9}{'x check':>10}{'peak MB':>9}")
    for threads in (1, cores):
        jobs = ["--jobs", str(threads)]
        check = best_of(5, [binary, "check", *jobs, site])
        rows = [("check (level 0)", check),
                ("protect --out (a fresh folder)", best_fresh(5, [binary, "protect", *jobs, "--out", out, site], out)),
                ("protect --out (the same again)", best_of(5, [binary, "protect", *jobs, "--out", out, site]))]
        for name, (seconds, peak) in rows:
            print(f"{name:<36}{threads:>8}{seconds:>9.2f}{seconds / check[0]:>10.2f}{peak:>9.1f}")
    shutil.rmtree(out, ignore_errors=True)


def timed(command):
    """Wall and CPU (user + system) seconds of one run of command, its output thrown away."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode not in (0, 1):
        sys.exit(f"{command[0]} failed ({process.returncode}): {' '.join(command)}")
    return wall, usage.ru_utime + usage.ru_stime


def paired(runs, a, b):
    """A and B in turn after one warm-up each: the medians of A's and B's wall and CPU seconds and
    of the per-pair ratios A/B."""
    timed(a), timed(b)
    pairs = [(timed(a), timed(b)) for _ in range(runs)]
    median = statistics.median
    return {"a wall": median(p[0][0] for p in pairs), "b wall": median(p[1][0] for p in pairs),
            "a cpu": median(p[0][1] for p in pairs), "b cpu": median(p[1][1] for p in pairs),
            "wall": median(p[0][0] / p[1][0] for p in pairs), "cpu": median(p[0][1] / p[1][1] for p in pairs)}


def copy_without_left_alone(source, target):
    """The protected site with the addresses protect leaves alone taken out, and ten readable
    addresses put in (in the first ten pages' footers)."""
    shutil.rmtree(target, ignore_errors=True)
    readable = 0
    for base, folders, names in os.walk(source):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(base, name)
            copy = os.path.join(target, os.path.relpath(path, source))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            with open(path, "rb") as f:
                data = f.read()
            for address in LEFT_ALONE:
                data = data.replace(address, b"")
            if name.endswith(".html") and readable < 10 and b"</footer>" in data:
                data = data.replace(b"</footer>", b"<p>kontakt@example.org</p></footer>", 1)
                readable += 1
            with open(copy, "wb") as f:
                f.write(data)


def against_grep(binary, build, cores):
    rg = shutil.which("rg")
    if rg is None:
        print("\nripgrep (rg) is not installed (scripts/setup installs it): no rows against grep's yardstick")
        return
    site = os.path.join(build, "bench-site")
    small = os.path.join(build, "bench-small-site")
    protected = os.path.join(build, "bench-grep-protected")
    clean = os.path.join(build, "bench-grep-clean")
    again = os.path.join(build, "bench-grep-clean-again")
    small_protected = os.path.join(build, "bench-grep-small-protected")
    for folder in (protected, small_protected):
        shutil.rmtree(folder, ignore_errors=True)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run([binary, "protect", "--out", protected, site], **quiet, check=True)
    subprocess.run([binary, "protect", "--out", small_protected, small], **quiet, check=True)
    copy_without_left_alone(protected, clean)
    # The second protect's site: the clean one once protected, so that it holds nothing to change.
    shutil.rmtree(again, ignore_errors=True)
    shutil.copytree(clean, again)
    subprocess.run([binary, "protect", "--in-place", again], **quiet, check=True)
    runs = 11
    print(f"\nAgainst grep's yardstick (rg -c with the address pattern); {cores} cores; medians of {runs} pairs run"
          " in turn, ratios per pair")
    print(f"{'run':<44}{'threads':>8}{'time s':>8}{'rg s':>7}{'x rg':>7}{'cpu s':>8}{'rg cpu':>8}{'x rg':>7}")
    rows = [
        ("check, protected site, left-alone out", cores, [binary, "check", clean], [rg, "-c", PATTERN, clean]),
        ("check --jobs 1, the same", 1, [binary, "check", "--jobs", "1", clean], [rg, "-j1", "-c", PATTERN, clean]),
        ("protect --in-place, 2nd run, the same", cores, [binary, "protect", "--in-place", again],
         [rg, "-c", PATTERN, again]),
        (f"check, {SMALL_PAGES} small protected pages", cores, [binary, "check", small_protected],
         [rg, "-c", PATTERN, small_protected]),
        ("check, protected site as it is (info)", cores, [binary, "check", protected], [rg, "-c", PATTERN, protected]),
        # ripgrep's speed depends on the pattern's literals: the "." of the pattern's domain makes it
        # look at every dot; with "@" alone (-F) it runs at its fastest, the floor of any scan.
        ("check, left-alone out, against rg -F @", cores, [binary, "check", clean], [rg, "-F", "-c", "@", clean]),
        ("check --jobs 1, the same, against rg -j1 -F @", 1, [binary, "check", "--jobs", "1", clean],
         [rg, "-j1", "-F", "-c", "@", clean]),
        ("protect 2nd run, against rg -F @", cores, [binary, "protect", "--in-place", again], [rg, "-F", "-c", "@", again]),
        (f"check, {SMALL_PAGES} small, against rg -F @", cores, [binary, "check", small_protected],
         [rg, "-F", "-c", "@", small_protected]),
    ]
    for name, threads, a, b in rows:
        r = paired(runs, a, b)
        print(f"{name:<44}{threads:>8}{r['a wall']:>8.3f}{r['b wall']:>7.3f}{r['wall']:>7.2f}"
              f"{r['a cpu']:>8.3f}{r['b cpu']:>8.3f}{r['cpu']:>7.2f}")
    for folder in (protected, clean, again, small_protected):
        shutil.rmtree(folder, ignore_errors=True)


def main():
    arguments = [a for a in sys.argv[1:] if a not in ("--small-only", "--grep-only")]
    build = os.path.abspath(arguments[0] if arguments else "build/host")
    binary = os.path.join(build, "bin", "tarnwerk-cli")
    baseline = os.path.join(build, "bin", "cli_parse_only")
    global MEASURE
    MEASURE = os.path.join(build, "bin", "cli_measure")
    cores = os.cpu_count() or 1
    if "--small-only" in sys.argv[1:]:
        small_pages(binary, build, cores)
        return
    site = os.path.join(build, "bench-site")
    out = os.path.join(build, "bench-out")
    marker = os.path.join(site, f".complete-{PAGES}-with-feeds")
    if not os.path.exists(marker):
        shutil.rmtree(site, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_site.py"), site, str(PAGES)], check=True)
        open(marker, "w").close()
    if "--grep-only" in sys.argv[1:]:
        generated(os.path.join(build, "bench-small-site"), SMALL_PAGES, "--small")
        against_grep(binary, build, cores)
        return
    files = sorted(os.path.join(base, name) for base, _, names in os.walk(site)
                   for name in names if name.endswith((".html", ".xml", ".json")))
    size = sum(os.path.getsize(p) for p in files)
    kinds = {extension: sum(f.endswith(extension) for f in files) for extension in (".html", ".xml", ".json")}
    print(f"{kinds['.html']} pages, {kinds['.xml']} feeds, {kinds['.json']} search index, {size / 1e6:.0f} MB; "
          f"{cores} cores; best of 3 runs for time, peak memory the largest")
    print(f"{'run':<36}{'threads':>8}{'time s':>9}{'x parser':>10}{'peak MB':>9}{'x parser':>10}")
    for threads in (1, cores):
        parse = best_of(3, [baseline, str(threads), *files])
        rows = [("parsers alone (gumbo, expat, json)", parse)]
        rows.append(("check (level 0)", best_of(3, [binary, "check", "--jobs", str(threads), site])))
        rows.append(("protect --out (writes every page)",
                     best_fresh(3, [binary, "protect", "--jobs", str(threads), "--out", out, site], out)))
        # The protected copy again: every page read and planned, none changed, nothing written.
        rows.append(("protect --in-place, 2nd run",
                     best_of(3, [binary, "protect", "--jobs", str(threads), "--in-place", out])))
        rows.append(("check --level 4 (for reference)",
                     best_of(3, [binary, "check", "--level", "4", "--jobs", str(threads), site])))
        for name, (seconds, peak) in rows:
            print(f"{name:<36}{threads:>8}{seconds:>9.2f}{seconds / parse[0]:>10.2f}{peak:>9.1f}{peak / parse[1]:>10.2f}")
    shutil.rmtree(out, ignore_errors=True)
    small_pages(binary, build, cores)
    against_grep(binary, build, cores)


if __name__ == "__main__":
    main()
