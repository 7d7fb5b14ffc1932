#!/usr/bin/env python3
"""What makes `protect` safe to run over a site, shown in a real browser: for every fixture page
(among them a page of Debian's own HTML documentation and lookalikes of two more kinds, and pages
that the HTML parser reads otherwise than a current browser: selects holding raw text or a link,
noscript, control characters in a href), the
protected page loaded in headless Chromium gives the same document as the original (so the same
text content and the same href of every link), and `check --level 0` finds in it only what protect
leaves alone on purpose, reported as left alone.

Usage: browser_property.py <tarnwerk-cli> <fixtures folder>"""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from chromium import dump_dom  # noqa: E402
from documents import data_blocks_parsed, first_difference, text_and_links  # noqa: E402

# Pages the program refuses to read are not part of the property.
REFUSED = {"unsupported-charset.html", "utf16-bom.html"}


def main():
    binary, fixtures = sys.argv[1], sys.argv[2]
    names = sorted(n for n in os.listdir(fixtures) if n.endswith(".html") and n not in REFUSED)
    failures = []
    with tempfile.TemporaryDirectory(prefix="tarnwerk-property-") as out:
        arguments = [binary, "protect", "--out", out] + [os.path.join(fixtures, n) for n in names]
        protected = subprocess.run(arguments, capture_output=True, text=True)
        if protected.returncode != 0:
            sys.exit(f"protect failed ({protected.returncode}): {protected.stderr}")

        pages = [os.path.join(fixtures, n) for n in names] + [os.path.join(out, n) for n in names]
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            doms = {path: data_blocks_parsed(dom) for path, dom in zip(pages, pool.map(dump_dom, pages))}

        links = 0
        for name in names:
            original = doms[os.path.join(fixtures, name)]
            after = doms[os.path.join(out, name)]
            text, hrefs = text_and_links(original)
            text_after, hrefs_after = text_and_links(after)
            links += len(hrefs)
            if text != text_after:
                failures.append(f"{name}: text content differs {first_difference(text, text_after)}")
            if hrefs != hrefs_after:
                failures.append(f"{name}: hrefs differ\n  original  {hrefs}\n  protected {hrefs_after}")
            if original != after:
                failures.append(f"{name}: document differs {first_difference(original, after)}")

        check = subprocess.run([binary, "check", "--level", "0", "--json", out], capture_output=True, text=True)
        if check.returncode not in (0, 1):
            failures.append(f"check failed ({check.returncode}): {check.stderr}")
        else:
            for page in json.loads(check.stdout)["files"]:
                for finding in page["findings"]:
                    if not finding["left_alone"]:
                        failures.append(f"{page['path']}:{finding['line']}:{finding['column']}: "
                                        f"{finding['address']} visible and not reported as left alone")

    print(f"{len(names)} pages, {links} links compared in Chromium")
    if links == 0:
        failures.append("no link was compared")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
