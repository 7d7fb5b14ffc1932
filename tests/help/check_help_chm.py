#!/usr/bin/env python3
"""Reads the built tarnwerk.chm back and checks what the help button relies on.

    check_help_chm.py <extract_chmLib> <tarnwerk.chm> <tarnwerk.hhp>

- every page of the project's [FILES] is in the file, with the contents and index files;
- the default topic, contents and index files and title are recorded in the file's #SYSTEM data, and the
  window definition's caption is there;
- the pages name the four result pages, the input fields and every keyboard key of the program;
- every internal link (href, src, the Local entries of contents and index) leads to a file in the chm;
- each encoded example, read as HTML, says what the plain text below it says;
- the names of contents and index entries are plain Windows-1252 text (the viewer shows a sitemap
  parameter as it stands, so a character reference would appear raw);
- the default window has a navigation pane wide enough to show contents and index.
"""

import html
import os
import re
import struct
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def project_files(hhp):
    files, section = [], None
    options = {}
    for line in open(hhp, encoding="cp1252"):
        line = line.strip()
        if line.startswith("["):
            section = line
        elif line and section == "[FILES]":
            files.append(line)
        elif "=" in line and section == "[OPTIONS]":
            key, _, value = line.partition("=")
            options[key] = value
    return files, options


def system_entries(data):
    """The #SYSTEM file: a version DWORD, then records of code, length and data.

    Records stay bytes: some are binary (10 is the compile time, 4 a LCID and flags block), and
    their bytes need not be text in any code page. The caller decodes the text records it compares.
    """
    entries, pos = {}, 4
    while pos + 4 <= len(data):
        code, length = struct.unpack_from("<HH", data, pos)
        entries[code] = data[pos + 4:pos + 4 + length]
        pos += 4 + length
    return entries


def window_definitions(data, strings):
    """The #WINDOWS file: an entry count and size, then one fixed-size entry per window definition.

    The fields used here (the layout of the viewer's HH_WINTYPE): at 0x08 the window's name (an
    offset into #STRINGS), at 0x10 its properties, at 0x20 its place as left, top, right, bottom, at
    0x4C the width of its navigation pane.
    """
    windows = {}
    if len(data) < 8:
        return windows
    count, size = struct.unpack_from("<II", data, 0)
    for index in range(count):
        entry = data[8 + index * size:8 + (index + 1) * size]
        if len(entry) < 0x50:
            break
        name_at, = struct.unpack_from("<I", entry, 0x08)
        name = strings[name_at:].split(b"\0")[0].decode("cp1252")
        properties, = struct.unpack_from("<I", entry, 0x10)
        left, top, right, bottom = struct.unpack_from("<4i", entry, 0x20)
        nav_width, = struct.unpack_from("<I", entry, 0x4C)
        windows[name] = {"properties": properties, "width": right - left, "nav_width": nav_width}
    return windows


def system_text(entries, code):
    """A text record of #SYSTEM up to its terminating zero, as Windows-1252, or None when absent."""
    record = entries.get(code)
    return None if record is None else record.split(b"\0")[0].decode("cp1252")


class LinkCollector(HTMLParser):
    """href and src of every tag, and the Local parameter of contents and index entries."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.targets = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for key in ("href", "src"):
            if attrs.get(key) is not None:
                self.targets.append(attrs[key])
        if tag == "param" and (attrs.get("name") or "").lower() == "local":
            self.targets.append(attrs.get("value") or "")

    @classmethod
    def of(cls, text):
        collector = cls()
        collector.feed(text)
        collector.close()
        return collector.targets


def text_of(page):
    """What the reader sees: tags removed, entities resolved, white space folded."""
    text = re.sub(r"<[^>]*>", " ", page)
    return re.sub(r"\s+", " ", html.unescape(text))


def main():
    extract, chm, hhp = sys.argv[1:4]
    files, options = project_files(hhp)
    if not os.path.exists(chm):
        print("FAIL %s was not built" % chm)
        return 1
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([extract, chm, folder], capture_output=True, text=True)
        check(run.returncode == 0, "extract_chmLib failed: %s" % run.stdout + run.stderr)
        content = {}
        for root, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(root, name)
                content[os.path.relpath(path, folder).replace(os.sep, "/")] = open(path, "rb").read()

    for name in files + [options["Contents file"], options["Index file"]]:
        check(name in content, "%s missing from the chm" % name)

    system = system_entries(content.get("#SYSTEM", b""))
    for code, what, want in ((2, "default topic", options["Default topic"]),
                             (0, "contents file", options["Contents file"]),
                             (1, "index file", options["Index file"]),
                             (3, "title", "Tarnwerk Hilfe")):
        got = system_text(system, code)
        check(got == want, "#SYSTEM %s: %r, expected %r" % (what, got, want))
    check(options["Default topic"] in content, "default topic %s is not in the chm" % options["Default topic"])
    check(b"Tarnwerk Hilfe" in content.get("#STRINGS", b""), "window caption 'Tarnwerk Hilfe' not in #STRINGS")

    # A tri-pane window (HHWIN_PROP_TRI_PANE) whose navigation pane takes between a quarter and half
    # of its width: with no width given the viewer draws the pane 0 pixels wide.
    windows = window_definitions(content.get("#WINDOWS", b""), content.get("#STRINGS", b""))
    window = windows.get(options.get("Default Window"))
    check(window is not None, "default window %r not in #WINDOWS: %r" % (options.get("Default Window"), windows))
    if window:
        check(window["properties"] & 0x20, "default window is no tri-pane window: properties %#x" % window["properties"])
        check(window["width"] / 4 <= window["nav_width"] <= window["width"] / 2,
              "navigation pane width %d, expected between %d and %d (a quarter and half of the window's %d)"
              % (window["nav_width"], window["width"] // 4, window["width"] // 2, window["width"]))

    for name in (options["Contents file"], options["Index file"]):
        for value in re.findall(rb'<param name="Name" value="([^"]*)"', content.get(name, b""), re.I):
            check(re.search(rb"&#?\w+;", value) is None,
                  "%s: entry name %r holds a character reference; the viewer shows it raw" % (name, value))

    pages = {n: d.decode("cp1252") for n, d in content.items() if n.endswith(".htm")}
    for name, page in pages.items():
        check('charset=windows-1252' in page, "%s: no windows-1252 charset declaration" % name)
    everything = " ".join(text_of(p) for p in pages.values())
    for phrase in ["Mailto:", "Nur Unicode", "Kompletter mailto-Link", "JavaScript-Funktion",
                   "eMail-Adresse", "Betreff", "Name", "kontakt@example.com", "Mr. Example",
                   "Kodieren!", "Kopieren", "Hilfe", "Info", "Beenden",
                   "Alt+K", "Alt+O", "Alt+H", "Alt+I", "Alt+B", "Alt+M", "Alt+U", "Alt+L", "Alt+J",
                   "Strg+Tab", "Tab"]:
        check(phrase in everything, "no page mentions %r" % phrase)

    # Internal links of real tags (not the escaped examples): pages, contents and index.
    for name, data in content.items():
        if not name.endswith((".htm", ".hhc", ".hhk")):
            continue
        for target in LinkCollector.of(data.decode("cp1252")):
            target = target.split("#")[0]
            if not target or re.match(r"[a-z]+:", target, re.I):
                continue  # same-page anchors and external addresses
            resolved = os.path.normpath(os.path.join(os.path.dirname(name), target)).replace(os.sep, "/")
            check(resolved in content, "%s links to %s, which is not in the chm" % (name, target))

    # Examples: an encoded text in a code box, read as HTML once more, is its plain text.
    pairs = 0
    for name, page in pages.items():
        for encoded, plain in re.findall(
                r'<div class="code">(.*?)</div>\s*<p>Klartext:</p>\s*<div class="klartext">(.*?)</div>', page, re.S):
            pairs += 1
            shown, said = html.unescape(encoded), html.unescape(plain)
            check(html.unescape(shown) == said, "%s: example %r does not say %r" % (name, shown, said))
            check(re.fullmatch(r"(&#\d+;|[^&])*", shown) is not None, "%s: %r is not character references" % (name, shown))
    check(pairs >= 4, "only %d encoded examples with their plain text found" % pairs)

    for failure in failures:
        print("FAIL", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
