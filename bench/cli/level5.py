#!/usr/bin/env python3
"""The level-5 benchmark (not a test): `check --level 5` on every core against what a user would do
without it, one browser process per page (`chromium --headless --dump-dom --virtual-time-budget=1000
FILE`, as many at once as there are cores), on the same pages in the same run, alternating. Prints
wall time and the peak memory of browser and tool together (the sum of the proportional set sizes of
every process of the run, sampled), and the ratio of the tool to the one-browser-per-page baseline.

The pages: generated site pages (bench/cli/make_site.py, about 70 KB each) and the level-5 test
pages that settle, under the build folder, never committed.

Usage: python3 bench/cli/level5.py [BUILD_DIR] [PAGES] [ROUNDS]   (default build/host 150 3)"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "browser"))
from chromium import base_arguments, find_chromium  # noqa: E402

RUN_PAGES = os.path.join(ROOT, "tests", "cli", "level5")


class PeakMemory:
    """Samples, every 20 ms, the proportional set size of the process pid and of every process whose
    command line mentions marker (the run's browsers have their profiles under it); keeps the largest
    sum. Proportional, so that pages shared by a browser's processes count once."""

    def __init__(self, marker, pid=None):
        self.marker = marker.encode()
        self.pid = pid
        self.peak_kb = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()

    def pids(self):
        found = set() if self.pid is None else {str(self.pid)}
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/cmdline", "rb") as f:
                    if self.marker in f.read():
                        found.add(name)
            except OSError:
                pass
        return found

    def run(self):
        while not self.done.is_set():
            total = 0
            for pid in self.pids():
                try:
                    with open(f"/proc/{pid}/smaps_rollup") as f:
                        for line in f:
                            if line.startswith("Pss:"):
                                total += int(line.split()[1])
                                break
                except OSError:
                    pass
            self.peak_kb = max(self.peak_kb, total)
            self.done.wait(0.02)


def one_browser_per_page(browser, pages, cores, scratch):
    def dump(page):
        with tempfile.TemporaryDirectory(dir=scratch) as profile:
            command = [browser, *base_arguments(profile), "--dump-dom", "--virtual-time-budget=1000", page]
            result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, timeout=600)
            if result.returncode != 0 or not result.stdout.strip():
                sys.exit(f"chromium failed on {page}: {result.stderr[-1000:]!r}")

    start = time.monotonic()
    with PeakMemory(scratch) as memory:
        with concurrent.futures.ThreadPoolExecutor(max_workers=cores) as pool:
            list(pool.map(dump, pages))
    return time.monotonic() - start, memory.peak_kb / 1024


def check(binary, browser, level, pages, cores, scratch):
    """Time and peak memory (MB) of check --level level over pages."""
    environment = dict(os.environ, TMPDIR=scratch)
    command = [binary, "check", "--level", level, "--browser", browser, "--jobs", str(cores), "--json", *pages]
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    with PeakMemory(scratch, process.pid) as memory:
        out, err = process.communicate()
    seconds = time.monotonic() - start
    if process.returncode not in (0, 1):
        sys.exit(f"check --level {level} failed ({process.returncode}): {err.decode()[-2000:]}")
    return seconds, memory.peak_kb / 1024


def make_pages(build, count):
    site = os.path.join(build, "bench-level5-site")
    marker = os.path.join(site, f".complete-{count}")
    if not os.path.exists(marker):
        shutil.rmtree(site, ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_site.py"), os.path.join(site, "generated"),
                        str(count)], check=True, stdout=subprocess.DEVNULL)
        shutil.copytree(RUN_PAGES, os.path.join(site, "level5"),
                        ignore=shutil.ignore_patterns("never-settles.html"))
        open(marker, "w").close()
    return sorted(os.path.join(base, name) for base, _, names in os.walk(site)
                  for name in names if name.endswith(".html"))


def arguments():
    """What the level benchmarks take (BUILD_DIR PAGES ROUNDS), the pages made: the build folder,
    the rounds, the tool, the browser and the pages."""
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/host")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 150
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    return build, rounds, os.path.join(build, "bin", "tarnwerk-cli"), find_chromium(), make_pages(build, count)


def print_heading(browser, pages, cores, rounds):
    version = subprocess.run([browser, "--version"], capture_output=True, text=True).stdout.strip()
    print(f"{len(pages)} pages; {cores} cores; {version}; {rounds} rounds alternating, "
          "time the best, peak memory the largest")


def main():
    build, rounds, binary, browser, pages = arguments()
    cores = os.cpu_count() or 1
    print_heading(browser, pages, cores, rounds)
    runs = {"baseline": [], "level5": []}
    for _ in range(rounds):
        with tempfile.TemporaryDirectory(prefix="tarnwerk-bench-") as scratch:
            runs["baseline"].append(one_browser_per_page(browser, pages, cores, scratch))
        with tempfile.TemporaryDirectory(prefix="tarnwerk-bench-") as scratch:
            runs["level5"].append(check(binary, browser, "5", pages, cores, scratch))
    base_time = min(t for t, _ in runs["baseline"])
    base_peak = max(p for _, p in runs["baseline"])
    print(f"{'run':<52}{'time s':>8}{'ms/page':>9}{'x base':>8}{'peak MB':>9}{'x base':>8}")
    for name, key in (("one chromium --dump-dom per page, on every core", "baseline"),
                      ("check --level 5 --jobs " + str(cores), "level5")):
        seconds = min(t for t, _ in runs[key])
        peak = max(p for _, p in runs[key])
        print(f"{name:<52}{seconds:>8.2f}{1000 * seconds / len(pages):>9.1f}{seconds / base_time:>8.2f}"
              f"{peak:>9.0f}{peak / base_peak:>8.2f}")
    print("every round (s):", ", ".join(f"{k} {t:.2f}" for k in runs for t, _ in runs[k]))


if __name__ == "__main__":
    main()
