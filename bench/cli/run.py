#!/usr/bin/env python3
"""The tarnwerk-cli benchmark (not a test): `check` and `protect` over a generated site of more than
200 MB (pages, their feeds and a search index), side by side with the parsers alone on the same
files (gumbo for pages, expat for feeds, nlohmann-json for the index), in one thread and on every core.
Prints wall time and peak memory (maximum resident set) of each run and the ratio to the parser
alone of the same thread count. Then the many small pages most sites are made of (10,000 pages of
about 1 KB), where the cost is the files, not the parsing: `protect --out` beside `check` on the
same pages, as a ratio to check. The sites are generated under the build folder and never committed.

Usage: python3 bench/cli/run.py [BUILD_DIR] [--small-only]   (default build/host; build it first)"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = 3200
SMALL_PAGES = 10000
MEASURE = None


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


def main():
    arguments = [a for a in sys.argv[1:] if a != "--small-only"]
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


if __name__ == "__main__":
    main()
