#!/usr/bin/env python3
"""A site as a generator builds it, protected in place, is still the same site: the generator
(Debian's hugo, jekyll, mkdocs, sphinx-build, pandoc, pelican, doxygen, docutils' rst2html,
Python-Markdown's markdown_py or asciidoctor) builds the small site in sites/<generator> (its
addresses written the ways authors write them; Eleventy's and VitePress's output, npm programs, is
checked in beside its sources, see their BUILT-WITH.md), `protect --in-place` runs over the built
folder, and then
- every HTML page gives the same text content and hrefs in headless Chromium, and every page
  protect changed the same document;
- every XML file parses to the same elements, attributes and text, and the HTML that a feed element
  carries renders in Chromium to the same text and hrefs;
- every JSON file parses to the same value; every other file is unchanged, byte for byte;
- no address of the sources is readable by the harvesters' pattern in any file, except in the
  plain kinds (plain text, scripts, style sheets), where `check` names each one as left alone, and
  the places a generator's entry names with the reason check gives;
- the protected feeds, read by Debian's python3-feedparser (which resolves relative links against
  xml:base before it decodes references), link the same mailto: addresses as the originals;
- the addresses a generator hides in inline handlers are found by `check --level 4`;
- the files that the generator publishes addresses in were changed (so the test sees them);
- a second protect changes nothing.
A generator that is not installed fails the test, as a missing Chromium does.

Usage: generator_sites.py <tarnwerk-cli> <sites folder> <generator>"""

import concurrent.futures
import html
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
from documents import data_blocks_parsed, first_difference, text_and_links  # noqa: E402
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
        # Its theme's scripts restyle the page (scroll padding, the sidebar, tables) at their own
        # pace after load: the text and hrefs are compared, not the whole document.
        "same_document": False,
    },
    "sphinx": {
        # As Sphinx's own Makefile builds: the doctrees beside the HTML, not in it.
        "program": "sphinx-build",
        "build": lambda src, out: ["sphinx-build", "-q", "-b", "html", "-d", out + ".doctrees", src, out],
        "changed": ["index.html", "kontakt.html"],
    },
    "pandoc": {
        # The default, and the JavaScript cloaking pandoc offers.
        "program": "pandoc",
        "build": lambda src, out: [["mkdir", "-p", out],
                                   ["pandoc", "-s", "kontakt.md", "-o", os.path.join(out, "kontakt.html")],
                                   ["pandoc", "-s", "--email-obfuscation=javascript", "kontakt.md",
                                    "-o", os.path.join(out, "kontakt-javascript.html")]],
        "changed": ["kontakt.html", "kontakt-javascript.html"],
    },
    "pelican": {
        "program": "pelican",
        "build": lambda src, out: ["pelican", "-q", "content", "-o", out, "-s", "pelicanconf.py"],
        "changed": ["index.html", "kontakt-an-infoexampleorg.html", "impressum.html", "archives.html",
                    "feeds/all.atom.xml", "feeds/all.rss.xml"],
    },
    "doxygen": {
        # The HTML lands in out/html under the sources, as the Doxyfile says.
        "program": "doxygen",
        "build": lambda src, out: ["doxygen", "Doxyfile"],
        "built": os.path.join("out", "html"),
        "changed": ["mailer_8h.html", "mailer_8h_source.html"],
        # Its menu script numbers the menu at random on every load.
        "noise": r'(?<=smartmenus-id=")\d+|(?<="sm-)\d+',
        # Doxygen writes a mailto: link as an onclick handler joining pieces of the URL.
        "level4": [("mailer_8h.html", "legal@example.com"), ("mailer_8h.html", "lena@example.com")],
    },
    "docutils": {
        # The stylesheet linked, as a site serving its own has it: embedded, docutils's own holds its
        # author's address in a CSS comment, which protect leaves (check names it: style).
        "program": "rst2html",
        "build": lambda src, out: [["mkdir", "-p", out],
                                   ["rst2html", "--link-stylesheet", "kontakt.rst", os.path.join(out, "kontakt.html")],
                                   ["rst2html", "--link-stylesheet", "--cloak-email-addresses", "kontakt.rst",
                                    os.path.join(out, "kontakt-cloaked.html")]],
        "changed": ["kontakt.html", "kontakt-cloaked.html"],
    },
    "markdown": {
        "program": "markdown_py",
        "build": lambda src, out: [["mkdir", "-p", out],
                                   ["markdown_py", "-x", "extra", "-f", os.path.join(out, "kontakt.html"), "kontakt.md"]],
        "changed": ["kontakt.html"],
    },
    "asciidoctor": {
        "program": "asciidoctor",
        "build": lambda src, out: ["asciidoctor", "-D", out, "kontakt.adoc"],
        "changed": ["kontakt.html"],
    },
    "eleventy": {
        "checked_in": True,
        "changed": ["index.html", "posts/kontakt/index.html", "feed.xml"],
    },
    "vitepress": {
        "checked_in": True,
        "changed": ["index.html", "kontakt.html", "404.html"],
        # The site's data as an inline script (JSON.parse of a string literal): protect leaves scripts.
        "leaves": [("index.html", "script"), ("kontakt.html", "script"), ("404.html", "script")],
    },
}

# The kinds protect leaves alone whole, where check names each address with what to do.
PLAIN_KINDS = {"text", "javascript", "css"}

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


def compare_in_chromium(pairs, work, failures, noise=None, same_document=True):
    """pairs: (label, original HTML file, protected HTML file); returns the number of links compared.
    noise: what the page's scripts write anew on every load, left out of the documents;
    same_document: the whole documents compared too, not only their text and hrefs."""
    files = [path for _, a, b in pairs for path in (a, b)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        doms = {path: data_blocks_parsed(dom) for path, dom in zip(files, pool.map(dump_dom, files))}
    if noise is not None:
        doms = {path: re.sub(noise, "", dom) for path, dom in doms.items()}
    links = 0
    for label, a, b in pairs:
        text, hrefs = text_and_links(doms[a])
        text_after, hrefs_after = text_and_links(doms[b])
        links += len(hrefs)
        if text != text_after:
            failures.append(f"{label}: text content differs {first_difference(text, text_after)}")
        if hrefs != hrefs_after:
            failures.append(f"{label}: hrefs differ\n  original  {hrefs}\n  protected {hrefs_after}")
        elif same_document and doms[a] != doms[b]:
            failures.append(f"{label}: document differs {first_difference(doms[a], doms[b])}")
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


def build(config, generator, sites, work):
    """The generator's site built (or the checked-in output copied) into work/site; the sources' folder."""
    site = os.path.join(work, "site")
    if config.get("checked_in"):
        shutil.copytree(os.path.join(sites, generator, "built"), site)
        return os.path.join(sites, generator, "source"), site
    # Generators write caches into their sources: they build from a copy.
    src = os.path.join(work, "src")
    shutil.copytree(os.path.join(sites, generator), src)
    commands = config["build"](src, site)
    for command in commands if isinstance(commands[0], list) else [commands]:
        built = subprocess.run(command, capture_output=True, text=True, timeout=300, cwd=src)
        if built.returncode != 0:
            sys.exit(f"{generator} could not build the site ({built.returncode}): {built.stderr.strip()}")
    if "built" in config:
        shutil.move(os.path.join(src, config["built"]), site)
    return src, site


# Debian's feed parser, run by Debian's Python (the one its python3-feedparser is installed for):
# for each feed file given, every href in its entries' HTML as the parser hands it on.
FEED_HREFS = """
import json, re, sys
import feedparser
out = {}
for path in sys.argv[1:]:
    feed = feedparser.parse(path)
    hrefs = []
    for entry in feed.entries:
        for part in [entry.get("summary", "")] + [c.value for c in entry.get("content", [])]:
            hrefs.extend(re.findall(r'href="([^"]*)"', part))
    out[path] = hrefs
print(json.dumps(out))
"""


def feed_hrefs(paths, failures):
    if not paths:
        return {}
    process = subprocess.run(["/usr/bin/python3", "-c", FEED_HREFS, *paths], capture_output=True, text=True,
                             timeout=120)
    if process.returncode != 0:
        failures.append("python3-feedparser could not read the feeds (bash scripts/setup installs it): "
                        + process.stderr.strip()[-500:])
        return {}
    # A reader's browser decodes the references the parser leaves in an href.
    return {path: [html.unescape(h) for h in hrefs] for path, hrefs in json.loads(process.stdout).items()}


def main():
    binary, sites, generator = sys.argv[1], sys.argv[2], sys.argv[3]
    config = GENERATORS[generator]
    program = config.get("program")
    if program is not None and shutil.which(program) is None:
        package = {"sphinx": "python3-sphinx", "docutils": "python3-docutils", "markdown": "python3-markdown"}
        sys.exit(f"{program} is not on PATH (bash scripts/setup installs Debian's "
                 f"{package.get(generator, generator)}): the {generator} site cannot be built")
    failures = []
    with tempfile.TemporaryDirectory(prefix=f"tarnwerk-{generator}-") as work:
        src, site = build(config, generator, sites, work)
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
        links = compare_in_chromium(pages + carried_pages(carried, work), work, failures, config.get("noise"),
                                    config.get("same_document", True))
        if links == 0:
            failures.append("no link was compared")

        # What a harvester reads in the protected site, against what check names as left alone: the
        # plain kinds, and the places the generator's entry names with check's reason.
        check = run([binary, "check", "--level", "0", "--json", site], "check", failures)
        addresses = source_addresses(src)
        left_alone = set()
        leaves = config.get("leaves", [])
        if check.returncode in (0, 1):
            for page in json.loads(check.stdout)["files"]:
                name = os.path.relpath(page["path"], site)
                for finding in page["findings"]:
                    reason = finding["left_alone"]
                    if reason and (page.get("kind") in PLAIN_KINDS or any(
                            name == n and reason.startswith(r) for n, r in leaves)):
                        left_alone.add((name, finding["address"]))
                    elif any(finding["address"] in a for a in addresses):
                        failures.append(f"{name}:{finding['line']}:{finding['column']}: {finding['address']} "
                                        f"readable after protect ({reason or 'not left alone'})")
        named = 0
        for name in names:
            text = read(os.path.join(site, name)).decode("utf-8", "replace")
            for match in PATTERN.findall(text):
                if not any(a in match or match in a for a in addresses):
                    continue
                if (name, match) not in left_alone:
                    failures.append(f"{name}: {match} readable, and check does not name it as left alone")
                else:
                    named += 1

        # Feeds as Debian's feed parser hands their links on.
        feeds = [n for n in names if os.path.splitext(n)[1] in (".xml", ".rss", ".atom")
                 and b"mailto" in read(os.path.join(original, n))]
        before_feed = feed_hrefs([os.path.join(original, n) for n in feeds], failures)
        after_feed = feed_hrefs([os.path.join(site, n) for n in feeds], failures)
        feed_links = 0
        for n in feeds:
            old_links = before_feed.get(os.path.join(original, n), [])
            new_links = after_feed.get(os.path.join(site, n), [])
            feed_links += sum(h.startswith("mailto:") for h in old_links)
            if old_links != new_links:
                failures.append(f"{n}: python3-feedparser reads other links\n  original  {old_links}\n"
                                f"  protected {new_links}")

        if config.get("level4"):
            deep = run([binary, "check", "--level", "4", "--json", site], "check --level 4", failures)
            found = set()
            if deep.returncode in (0, 1):
                for page in json.loads(deep.stdout)["files"]:
                    found.update((os.path.relpath(page["path"], site), f["address"]) for f in page["findings"])
            for expected in config["level4"]:
                if expected not in found:
                    failures.append(f"{expected[0]}: check --level 4 does not find {expected[1]}")

        again = run([binary, "protect", "--dry-run", site], "protect --dry-run", failures)
        if again.returncode != 0 or again.stdout:
            failures.append(f"a second protect would change the site:\n{again.stdout[:2000]}")
        before_second = {name: read(os.path.join(site, name)) for name in names}
        run([binary, "protect", "--in-place", site], "second protect --in-place", failures)
        if any(read(os.path.join(site, name)) != before_second[name] for name in names):
            failures.append("a second protect --in-place changed files")

    print(f"{generator}: {len(names)} files, {len(pages)} pages and {len(carried)} feed elements of HTML "
          f"compared in Chromium ({links} links), {feed_links} mailto: links of feeds through python3-feedparser, "
          f"{named} addresses left alone, each named by check")
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
