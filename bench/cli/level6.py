#!/usr/bin/env python3
"""The level-6 benchmark (not a test): `check --level 6` against `check --level 5` on the same pages,
on every core, alternating: what pressing every link, button and element with a click handler costs
beside running the page. Prints wall time and the peak memory of browser and tool together (as
bench/cli/level5.py samples it), and the ratio of level 6 to level 5. A page costs what its links
cost: the generated site pages have some forty links each, the level-5 and level-6 test pages a few.

Usage: python3 bench/cli/level6.py [BUILD_DIR] [PAGES] [ROUNDS]   (default build/host 150 3)"""

import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from level5 import arguments, check, print_heading  # noqa: E402

PRESS_PAGES = os.path.join(ROOT, "tests", "cli", "level6")


def main():
    build, rounds, binary, browser, pages = arguments()
    # The pages a press reveals an address on, with the decoder beside them (copied, not linked).
    pressed = os.path.join(build, "bench-level6-pages")
    shutil.rmtree(pressed, ignore_errors=True)
    shutil.copytree(PRESS_PAGES, pressed)
    pages += sorted(os.path.join(pressed, name) for name in os.listdir(pressed) if name.endswith(".html"))
    cores = os.cpu_count() or 1
    print_heading(browser, pages, cores, rounds)
    runs = {"5": [], "6": []}
    for _ in range(rounds):
        for level in runs:
            with tempfile.TemporaryDirectory(prefix="tarnwerk-bench-") as scratch:
                runs[level].append(check(binary, browser, level, pages, cores, scratch))
    base_time = min(t for t, _ in runs["5"])
    base_peak = max(p for _, p in runs["5"])
    print(f"{'run':<52}{'time s':>8}{'ms/page':>9}{'x lvl 5':>8}{'peak MB':>9}{'x lvl 5':>8}")
    for level in runs:
        seconds = min(t for t, _ in runs[level])
        peak = max(p for _, p in runs[level])
        name = f"check --level {level} --jobs {cores}"
        print(f"{name:<52}{seconds:>8.2f}{1000 * seconds / len(pages):>9.1f}{seconds / base_time:>8.2f}"
              f"{peak:>9.0f}{peak / base_peak:>8.2f}")
    print("every round (s):", ", ".join(f"level {k} {t:.2f}" for k in runs for t, _ in runs[k]))


if __name__ == "__main__":
    main()
