#!/usr/bin/env python3
"""tarnwerk-cli's folders include one way only: each folder of cli/ includes only folders on the
floors below it (edge -> pipeline -> browser -> kinds -> protect -> {levels, html} -> core; levels
and html share a floor and include neither the other). The libraries' links alone would not tell:
every folder sees every header. Also: every folder of cli/ has its floor here.

Usage: floors.py <cli folder>"""

import os
import re
import sys

FLOORS = [["core"], ["levels", "html"], ["protect"], ["kinds"], ["browser"], ["pipeline"], ["edge"]]
FLOOR = {folder: height for height, folders in enumerate(FLOORS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"cli/(\w+)/([^"]+)"', re.MULTILINE)


def wrong_arrows(cli):
    """Every include that does not point to a lower floor, and every folder without a floor."""
    wrong = []
    for folder in sorted(os.listdir(cli)):
        if not os.path.isdir(os.path.join(cli, folder)):
            continue
        if folder not in FLOOR:
            wrong.append(f"cli/{folder}/ has no floor")
            continue
        for name in sorted(os.listdir(os.path.join(cli, folder))):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(cli, folder, name), encoding="utf-8") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if target != folder and FLOOR.get(target, len(FLOORS)) >= FLOOR[folder]:
                    line = text.count("\n", 0, match.start()) + 1
                    wrong.append(f"cli/{folder}/{name}:{line}: includes cli/{target}/{match.group(2)}, "
                                 f"which is not below {folder}")
    return wrong


def main():
    wrong = wrong_arrows(sys.argv[1])
    for line in wrong:
        print(line)
    if wrong:
        sys.exit(1)
    print("every include points down")


if __name__ == "__main__":
    main()
