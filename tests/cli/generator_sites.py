#!/usr/bin/env python3
"""A site as a generator builds it, protected in place, is still the same site: the generator
(Debian's hugo, jekyll, mkdocs or sphinx-build) builds the small site in sites/<generator> (its
addresses written the ways authors write them), `protect --in-place` runs over the built folder,
and then
- every HTML page gives the same text content and hrefs in headless Chromium;
- every XML file parses to the same elements, attributes and text, and the HTML that a feed element
  carries renders in Chromium to the same text and hrefs;
- every JSON file parses to the same value; every other file is unchanged, byte for byte;
- no address of the sources is readable by the harvesters' pattern in any file, except in the
  plain-text copies, where `check` names each one as left alone;
- the files that the generator publishes addresses in were changed (so the test sees them);
- a second protect changes nothing.
A generator that is not installed fails the test, as a missing Chromium does.

Usage: generator_sites.py <tarnwerk-cli> <sites folder> <hugo|jekyll|mkdocs|sphinx>"""

import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from chromium import dump_dom  # noqa: E402
from documents import first_difference, text_and_links  # noqa: E402
from clikit import read  # noqa: E402

# How each generator builds a site from the folder src into the folder out, and the files of its
# output that carry addresses, so protect must change them (paths relative to out).
GENERATORS = {
    "hugo": {
        "program": "hugo",
        "build": lambda src, out: ["hugo", "--quiet", "--source", src, "--destination", out],
        "changed": ["index.html", "posts/kontakt/index.html", "posts/impressum/index.html", "posts/index.html",
                    "index.xml", "posts/index.xml", "index.json"],
    },
    "jekyll": {
        "program": "jekyll",
        "build": lambda src, out: ["jekyll", "build", "--quiet", "--source", src, "--destination", out],
        "changed": ["index.html", "2026/12/01/kontakt.html", "2026/11/20/impressum.html", "feed.xml"],
    },
    "mkdocs": {
        "program": "mkdocs",
        "build": lambda src, out: ["mkdocs", "build", "--quiet", "--config-file", os.path.join(src, "mkdocs.yml"),
                                   "--site-dir", out],
        "changed": ["index.html", "kontakt/index.html", "search/search_index.json"],
    },
    "sphinx": {
        # As Sphinx's own Makefile builds: the doctrees beside the HTML, not in it.
        "program": "sphinx-build",
        "build": lambda src, out: ["sphinx-build", "-q", "-b", "html", "-d", out + ".doctrees", src, out],
        "changed": ["index.html", "kontakt.html"],
    },
}

# The harvesters' pattern, widened to Unicode letters and digits as check widens it on UTF-8 files.
ALNUM = r"[^\W_]"
PATTERN = re.compile(rf"(?:{ALNUM}|[.%+-])+@(?:{ALNUM}|[.-])+\.[^\W\d_]{{2,}}")

# Feed elements whose text is HTML, as feed readers take them: RSS description and
# content:encoded, Atom text of type "html".
ATOM = "{http://www.w3.org/2005/Atom}"
CARRIES_HTML = {"description", "{http://purl.org/rss/1.0/modules/content/}encoded"}


def carries_html(element):
    if element.tag in CARRIES_HTML:
        return True
    return element.tag.startswith(ATOM) and element.get("type") == "html" and len(element) == 0


def files_under(folder):
    found = []
    for root, _, names in os.walk(folder):
        found.extend(os.path.relpath(os.path.join(root, n), folder) for n in names)
    return sorted(found)


def source_addresses(src):
    addresses = set()
    for name in files_under(src):
        addresses.update(PATTERN.findall(read(os.path.join(src, name)).decode("utf-8", "replace")))
    return addresses


def compare_xml(name, before, after, failures, carried):
    """Same tree; the HTML carried by feed elements is collected in carried for the browser."""
    try:
        old, new = ElementTree.fromstring(before), ElementTree.fromstring(after)
    except ElementTree.ParseError as error:
        failures.append(f"{name}: does not parse as XML: {error}")
        return
    for a, b in zip(old.iter(), new.iter()):
        if (a.tag, a.attrib, a.tail) != (b.tag, b.attrib, b.tail):
            failures.append(f"{name}: <{a.tag}> differs: {a.attrib!r} {a.tail!r} / {b.attrib!r} {b.tail!r}")
        elif carries_html(a):
            carried.append((name, a.text or "", b.text or ""))
        elif a.text != b.text:
            failures.append(f"{name}: text of <{a.tag}> differs: {a.text!r} / {b.text!r}")
    if len(list(old.iter())) != len(list(new.iter())):
        failures.append(f"{name}: the number of elements differs")


def compare_in_chromium(pairs, work, failures):
    """pairs: (label, original HTML file, protected HTML file); returns the number of links compared."""
    files = [path for _, a, b in pairs for path in (a, b)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        doms = dict(zip(files, pool.map(dump_dom, files)))
    links = 0
    for label, a, b in pairs:
        text, hrefs = text_and_links(doms[a])
        text_after, hrefs_after = text_and_links(doms[b])
        links += len(hrefs)
        if text != text_after:
            failures.append(f"{label}: text content differs {first_difference(text, text_after)}")
        if hrefs != hrefs_after:
            failures.append(f"{label}: hrefs differ\n  original  {hrefs}\n  protected {hrefs_after}")
    return links


def carried_pages(carried, work):
    """The HTML of the feed elements as one page per version, for the browser."""
    pairs = []
    for version, index in (("original", 1), ("protected", 2)):
        body = "".join(f"<section>{item[index]}</section>\n" for item in carried)
        path = os.path.join(work, f"carried-{version}.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n{body}</body></html>\n")
        pairs.append(path)
    return [("HTML carried by feed elements", pairs[0], pairs[1])] if carried else []


def run(arguments, what, failures):
    process = subprocess.run(arguments, capture_output=True, text=True, timeout=300)
    if process.returncode not in (0, 1):
        failures.append(f"{what} failed ({process.returncode}): {process.stderr.strip()}")
    return process


def main():
    binary, sites, generator = sys.argv[1], sys.argv[2], sys.argv[3]
    config = GENERATORS[generator]
    if shutil.which(config["program"]) is None:
        sys.exit(f"{config['program']} is not on PATH (bash scripts/setup installs Debian's "
                 f"{'python3-sphinx' if generator == 'sphinx' else generator}): the {generator} site cannot be built")
    failures = []
    with tempfile.TemporaryDirectory(prefix=f"tarnwerk-{generator}-") as work:
        # Generators write caches into their sources: they build from a copy.
        src = os.path.join(work, "src")
        shutil.copytree(os.path.join(sites, generator), src)
        site = os.path.join(work, "site")
        built = subprocess.run(config["build"](src, site), capture_output=True, text=True, timeout=300, cwd=src)
        if built.returncode != 0:
            sys.exit(f"{generator} could not build the site ({built.returncode}): {built.stderr.strip()}")
        original = os.path.join(work, "original")
        shutil.copytree(site, original, symlinks=True)
        names = files_under(site)

        protected = run([binary, "protect", "--in-place", site], "protect --in-place", failures)
        print(protected.stdout, end="")
        if protected.returncode != 0:
            failures.append(f"protect --in-place exited {protected.returncode}: {protected.stderr.strip()}")

        pages, carried = [], []
        for name in names:
            before, after = read(os.path.join(original, name)), read(os.path.join(site, name))
            extension = os.path.splitext(name)[1].lower()
            if extension in (".html", ".htm"):
                pages.append((name, os.path.join(original, name), os.path.join(site, name)))
            elif extension in (".xml", ".rss", ".atom", ".svg"):
                compare_xml(name, before, after, failures, carried)
            elif extension == ".json":
                if json.loads(before) != json.loads(after):
                    failures.append(f"{name}: parses to another value")
            elif before != after:
                failures.append(f"{name}: changed, though protect leaves this kind alone")
        for name in config["changed"]:
            if name not in names:
                failures.append(f"{name}: the generator did not write it (the site's sources changed?)")
            elif read(os.path.join(original, name)) == read(os.path.join(site, name)):
                failures.append(f"{name}: holds addresses but protect did not change it")
        links = compare_in_chromium(pages + carried_pages(carried, work), work, failures)
        if links == 0:
            failures.append("no link was compared")

        # What a harvester reads in the protected site, against what check names as left alone.
        check = run([binary, "check", "--level", "0", "--json", site], "check", failures)
        left_alone = set()
        if check.returncode in (0, 1):
            for page in json.loads(check.stdout)["files"]:
                for finding in page["findings"]:
                    if finding["left_alone"] and page.get("kind") == "text":
                        left_alone.add((os.path.relpath(page["path"], site), finding["address"]))
        addresses = source_addresses(src)
        named = 0
        for name in names:
            text = read(os.path.join(site, name)).decode("utf-8", "replace")
            for match in PATTERN.findall(text):
                if not any(a in match or match in a for a in addresses):
                    continue
                if (name, match) not in left_alone:
                    failures.append(f"{name}: {match} readable, and check does not name it as a plain copy")
                else:
                    named += 1

        again = run([binary, "protect", "--dry-run", site], "protect --dry-run", failures)
        if again.returncode != 0 or again.stdout:
            failures.append(f"a second protect would change the site:\n{again.stdout[:2000]}")
        before_second = {name: read(os.path.join(site, name)) for name in names}
        run([binary, "protect", "--in-place", site], "second protect --in-place", failures)
        if any(read(os.path.join(site, name)) != before_second[name] for name in names):
            failures.append("a second protect --in-place changed files")

    print(f"{generator}: {len(names)} files, {len(pages)} pages and {len(carried)} feed elements of HTML "
          f"compared in Chromium ({links} links), {named} addresses in plain copies, each named by check")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
