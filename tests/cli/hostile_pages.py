#!/usr/bin/env python3
"""tarnwerk-cli on pages written to trip it: places where the HTML parser's tree and a current
browser's differ, characters in a href that the parser replaces, a charset declaration near byte
1024, pathological nesting, and the run under an address-space limit set here (resource.setrlimit
in the child), where the parse must neither crash nor take the machine's memory.

Usage: hostile_pages.py <tarnwerk-cli> <fixtures folder> [--sanitized]
With --sanitized (a binary built with AddressSanitizer, which reserves terabytes of address space
at start-up) the cases run without the address-space limit, and the ones that are about the limit
itself are left to the plain build."""

import html
import json
import os
import resource
import shutil
import sys
import tempfile
import unittest
from xml.etree import ElementTree

import clikit
from clikit import fixture, read

SANITIZED = False

MB = 1024 * 1024


def run(*arguments, address_space=None, stack=8 * MB, cwd=None):
    def limit():
        if address_space is not None and not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
            # glibc reserves a stack of this size for each thread it makes.
            resource.setrlimit(resource.RLIMIT_STACK, (stack, stack))

    return clikit.run(*arguments, cwd=cwd, timeout=240, preexec_fn=limit)


def findings(path):
    code, out, err = run("check", "--json", path)
    if code not in (0, 1):
        raise AssertionError(f"check {path}: exit {code}: {err!r}")
    [page] = json.loads(out)["files"]
    return page["findings"]


# Where protect must leave an address alone and check must say why (None: protected). The pages are
# fixtures, so the Chromium property test loads the same pages.
SELECT = "select content"
NOSCRIPT = "noscript"
EMAIL_OFF = "email_off region"
CHARSET = "would move the charset declaration past byte 1024"
PLACES = [
    # Inside <select> the parser ignores these tags and reads their text as text; a current browser
    # parses them as raw text (the references would show as written) or as a live link.
    ("select-holding-raw-text.html", "style@example.com", SELECT),
    ("select-holding-raw-text.html", "xmp@example.com", SELECT),
    ("select-holding-raw-text.html", "iframe@example.com", SELECT),
    ("select-holding-raw-text.html", "noembed@example.com", SELECT),
    ("select-holding-raw-text.html", "noframes@example.com", SELECT),
    ("select-holding-raw-text.html", "noscript@example.com", SELECT),
    # The browser's <style> runs past the </select> that ends the parser's select.
    ("select-holding-raw-text.html", "past@example.com", SELECT),
    ("select-holding-raw-text.html", "sales@example.com", None),  # a plain select: both read options alike
    ("select-holding-raw-text.html", "after@example.com", None),
    ("select-holding-plaintext.html", "plain@example.com", SELECT),
    ("select-holding-plaintext.html", "rest@example.com", SELECT),  # plaintext runs to the end of the page
    ("select-holding-plaintext.html", "before@example.com", None),
    ("select-holding-a-link.html", "button@example.com", SELECT),
    ("select-holding-a-link.html", "outside@example.com", None),
    # A browser that runs scripts reads noscript as raw text, in the head as in the body.
    ("noscript-in-head-and-body.html", "head@example.com", NOSCRIPT),
    ("noscript-in-head-and-body.html", "headtext@example.com", NOSCRIPT),
    ("noscript-in-head-and-body.html", "body@example.com", NOSCRIPT),
    ("noscript-in-head-and-body.html", "open@example.com", None),
    # The markers pair in the order they stand in the source, whatever the tree made of the table.
    ("email-off-foster-parented.html", "kept@example.com", EMAIL_OFF),
    ("email-off-foster-parented.html", "after@example.com", None),
    # An address after a stray <body> with ten attributes is text like any other.
    ("stray-body-with-attributes.html", "stray@example.com", None),
    # The declaration stands at byte 900: the first address's references still keep it inside the
    # first 1024 bytes, the next ones would not.
    ("charset-declaration-near-1024.html", "sales@example.com", None),
    ("charset-declaration-near-1024.html", "press@example.com", CHARSET),
    ("charset-declaration-near-1024.html", "jobs@example.com", CHARSET),
    ("charset-declaration-near-1024.html", "help@example.com", CHARSET),
    ("charset-declaration-near-1024.html", "info@example.com", None),  # after the declaration
]


class PlacesBrowsersReadOtherwise(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        names = sorted({name for name, _, _ in PLACES})
        code, out, err = run("protect", "--json", "--out", cls.folder, *[fixture(n) for n in names])
        cls.protect_code, cls.protect_err = code, err
        cls.protected = json.loads(out) if out else {"files": []}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_check_says_why_and_protect_leaves_exactly_those(self):
        self.assertEqual(self.protect_code, 0, self.protect_err)
        for name, address, reason in PLACES:
            with self.subTest(f"{name}: {address}"):
                found = [f for f in findings(fixture(name)) if f["address"] == address]
                self.assertTrue(found, f"{address} not found in {name}")
                self.assertEqual([f["left_alone"] for f in found], [reason] * len(found))
                left = address.encode() in read(os.path.join(self.folder, name))
                self.assertEqual(left, reason is not None, f"{address} in the protected {name}")

    def test_protect_reports_the_addresses_it_leaves_for_the_declaration(self):
        name = "charset-declaration-near-1024.html"
        [page] = [f for f in self.protected["files"] if f["path"].endswith(name)]
        self.assertEqual([(x["line"], x["column"], x["reason"]) for x in page["left_alone"]],
                         [(3, 36, CHARSET), (3, 55, CHARSET), (3, 75, CHARSET)])
        code, _, err = run("protect", "--dry-run", fixture(name))
        self.assertEqual(code, 1)
        self.assertIn((fixture(name) + f":3:36: press@example.com left alone: {CHARSET}").encode(), err)
        written = read(os.path.join(self.folder, name))
        declaration = written.index(b'<meta charset="utf-8">') + len(b'<meta charset="utf-8">')
        self.assertLessEqual(declaration, 1024)
        # Read again, the page gives nothing more to do: the same addresses stay for the same reason.
        code, out, _ = run("protect", "--dry-run", os.path.join(self.folder, name))
        self.assertEqual((code, out), (0, b""))

    def test_protect_without_a_declaration_to_keep_rewrites_the_head(self):
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "late.html")
            with open(page, "wb") as f:
                # The declaration past byte 1024 already: nothing is there to keep.
                f.write(read(fixture("charset-declaration-near-1024.html")).replace(b"x" * 200, b"x" * 400))
            code, out, err = run("protect", "--in-place", page)
            self.assertEqual((code, err), (0, b""))
            self.assertNotIn(b"press@example.com", read(page))


# A character the parser reads as U+FFFD in an attribute, with what the browser reads there
# written as a reference (the HTML standard's numeric references keep these code points).
HREF_CHARACTERS = [
    ("C0 control U+0001", "utf-8", "\x01".encode(), b"&#1;"),
    ("C0 control U+0008", "utf-8", "\x08".encode(), b"&#8;"),
    ("DEL", "utf-8", b"\x7f", b"&#127;"),
    ("C1 control Windows-1252 lacks, U+0081", "utf-8", "\u0081".encode(), b"&#129;"),
    ("C1 control U+009D", "utf-8", "\u009d".encode(), b"&#157;"),
    ("noncharacter U+FDD0", "utf-8", "\ufdd0".encode(), b"&#64976;"),
    ("noncharacter U+FFFE", "utf-8", "\ufffe".encode(), b"&#65534;"),
    # Bytes the code page leaves undefined: browsers read the C1 control of the same number.
    ("Windows-1252 byte 0x81", "windows-1252", b"\x81", b"&#129;"),
    ("Windows-1252 byte 0x8D", "windows-1252", b"\x8d", b"&#141;"),
    ("Windows-1252 byte 0x8F", "windows-1252", b"\x8f", b"&#143;"),
    ("Windows-1252 byte 0x90", "windows-1252", b"\x90", b"&#144;"),
    ("Windows-1252 byte 0x9D", "windows-1252", b"\x9d", b"&#157;"),
]


class HrefCharacters(unittest.TestCase):
    def test_written_as_the_browser_reads_them(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, charset, raw, expected in HREF_CHARACTERS:
                with self.subTest(name):
                    page = os.path.join(folder, "page.html")
                    with open(page, "wb") as f:
                        f.write(b'<meta charset="' + charset.encode() + b'"><a href="mailto:x' + raw
                                + b'@example.com">Mail</a>\n')
                    code, _, err = run("protect", "--in-place", page)
                    self.assertEqual(code, 0, err)
                    written = read(page)
                    self.assertIn(b":&#120;" + expected + b"&#64;", written)
                    self.assertNotIn(b"&#65533;", written)


def nested(tags, count, address=b""):
    return b'<meta charset="utf-8">' + tags * count + address


# Pages whose parse once kept every parse error with a copy of the open elements, or freed the
# tree by recursion: each is read under an address-space limit of 512 MB (they need a few MB).
PATHOLOGICAL = [
    ("60 KB of unclosed <b>", nested(b"<b>", 20000, b"b@example.com")),
    ("0.6 MB of unclosed <span>", nested(b"<span>", 100000, b"span@example.com")),
    ("nested tables, 20,000 deep", nested(b"<table><tr><td>", 20000, b"table@example.com")),
    ("400,000 nested <span>", nested(b"<span>", 400000, b"deep@example.com")),
    # The parser frees the body that a frameset replaces by recursion, on its own.
    ("400,000 nested <span> a <frameset> drops", nested(b"<span>", 400000, b"<frameset>")),
]


class Pathological(unittest.TestCase):
    def test_read_and_protected_under_a_memory_limit(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, page_bytes in PATHOLOGICAL:
                with self.subTest(name):
                    page = os.path.join(folder, "page.html")
                    with open(page, "wb") as f:
                        f.write(page_bytes)
                    addresses = page_bytes.count(b"@example.com")
                    code, out, err = run("check", "--jobs", "1", page, address_space=512 * MB)
                    self.assertEqual(code, 1 if addresses else 0, f"exit {code}: {err[-500:]!r}")
                    self.assertEqual(len(out.splitlines()), addresses, out)
                    code, _, err = run("protect", "--jobs", "1", "--in-place", page, address_space=512 * MB)
                    self.assertEqual(code, 0, f"exit {code}: {err[-500:]!r}")
                    self.assertNotIn(b"@example.com", read(page))


# Pages whose parse takes the depth times the number of tags (minutes, where a flat page of their
# size takes half a second): each is left alone with an error naming where, and nothing is written.
TOO_DEEP = [
    ("300,000 nested <section>", nested(b"<section>", 300000, b"deep@example.com")),
    ("100,000 unclosed <b> with text", nested(b"<b>x", 100000, b"bold@example.com")),
    ("100,000 nested lists", nested(b"<ul><li>", 100000, b"list@example.com")),
    ("20,000 <span> then 20,000 stray </div>", nested(b"<span>", 20000, b"stray@example.com" + b"</div>" * 20000)),
]


class TooDeep(unittest.TestCase):
    def test_left_alone_with_an_error(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, page_bytes in TOO_DEEP:
                with self.subTest(name):
                    page = os.path.join(folder, "page.html")
                    with open(page, "wb") as f:
                        f.write(page_bytes)
                    for command in (["check"], ["protect", "--in-place"]):
                        code, out, err = run(*command, "--jobs", "1", page)
                        self.assertEqual(code, 2, f"{command[0]} exit {code}: {err[-300:]!r}")
                        self.assertRegex(err.decode(), r"^.*page\.html:1:\d+: nested so deeply .*; page left alone\n$")
                    self.assertEqual(read(page), page_bytes)

    def test_as_deep_as_a_browser_nests_is_read(self):
        # 512 open elements, as deep as Chromium builds, with 200,000 elements inside.
        page_bytes = nested(b"<div>", 512, b"<p>deep@example.com</p>" + b"<div></div>" * 200000)
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "page.html")
            with open(page, "wb") as f:
                f.write(page_bytes)
            code, out, err = run("check", page)
            self.assertEqual((code, out.count(b"deep@example.com")), (1, 1), err[-300:])


def reader_view(element):
    """What an XML reader gets from a tree: every element's name, attributes and text, the HTML that
    feed elements carry with its references decoded (as its HTML reader reads it)."""
    return [(e.tag, sorted(e.attrib.items()), html.unescape(e.text or ""), html.unescape(e.tail or ""))
            for e in element.iter()]


class ReadAsTheirReadersRead(unittest.TestCase):
    """Files that protect once broke or refused although their readers read them: each is protected,
    its readers get the same from it, and check finds no address left in it."""

    def protect(self, name):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        code, out, err = run("protect", "--out", os.path.join(folder, "out"), fixture(name))
        self.assertEqual(code, 0, err)
        written = os.path.join(folder, "out", name)
        code, out, err = run("check", written)
        self.assertEqual((code, out), (0, b""), f"an address still readable: {err!r}")
        return read(fixture(name)), read(written)

    def test_cdata_in_feed_elements_keeps_its_end(self):
        for name in ("cdata-address-at-end.xml", "cdata-sections-back-to-back.xml", "cdata-then-escaped-text.xml",
                     "atom-html-cdata-address-at-end.xml"):
            with self.subTest(name):
                original, written = self.protect(name)
                self.assertEqual(reader_view(ElementTree.fromstring(written)),
                                 reader_view(ElementTree.fromstring(original)))

    def test_json_valid_by_its_grammar_is_kept_byte_for_byte(self):
        original, written = self.protect("json-huge-exponent-and-lone-surrogate.json")
        self.assertEqual(json.loads(written), json.loads(original))
        self.assertEqual(written, original.replace(b"@", b"\\u0040"))

    def test_a_page_with_a_nul_byte_is_read_as_a_browser_reads_it(self):
        self.assertEqual([f["address"] for f in findings(fixture("nul-byte-in-page.html"))],
                         ["info@example.org", "press@example.org"])
        original, written = self.protect("nul-byte-in-page.html")
        self.assertEqual(written.count(b"\0"), 1)
        self.assertIn(b"&#105;&#110;&#102;&#111;&#64;", written)

    def test_a_binary_file_named_as_a_page_is_named(self):
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "page.html")
            with open(page, "wb") as f:
                f.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03info@example.org\x01\x02")
            for command in (["check"], ["protect", "--out", os.path.join(folder, "out")]):
                with self.subTest(command[0]):
                    code, out, err = run(*command, page)
                    self.assertEqual(code, 2, err)
                    self.assertIn(b"page.html: named as a page, but binary by its content", err)
            self.assertEqual(read(os.path.join(folder, "out", "page.html")), read(page), "copied as it is")


class LowMemory(unittest.TestCase):
    def setUp(self):
        if SANITIZED:
            self.skipTest("AddressSanitizer cannot start under an address-space limit")
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_a_page_too_large_for_the_memory_is_an_error_and_the_run_goes_on(self):
        big = os.path.join(self.folder, "a-big.html")
        with open(big, "wb") as f:
            f.write(b'<meta charset="utf-8">' + b"<p><i>a@example.com</i></p>\n" * 1_500_000)
        small = os.path.join(self.folder, "b-small.html")
        shutil.copy(fixture("email-off-region.html"), small)
        code, out, err = run("protect", "--jobs", "1", "--in-place", big, small, address_space=400 * MB)
        self.assertEqual(code, 2, f"{out!r} {err[-500:]!r}")
        self.assertEqual(err.decode().splitlines(), [big + ": out of memory; page left alone",
                                                     small + ":5:53: keep@example.com left alone: email_off region",
                                                     small + ":5:71: keep@example.com left alone: email_off region"])
        self.assertIn(b"b-small.html: 3 changes", out)
        self.assertNotIn(b"press@example.com", read(small))
        self.assertEqual(read(big)[:50], b'<meta charset="utf-8"><p><i>a@example.com</i></p>\n'[:50])
        self.assertEqual(sorted(os.listdir(self.folder)), ["a-big.html", "b-small.html"])

    def test_fewer_workers_when_threads_cannot_be_made(self):
        site = os.path.join(self.folder, "site")
        os.makedirs(site)
        for i in range(48):
            shutil.copy(fixture("email-off-region.html"), os.path.join(site, f"page{i:02}.html"))
        expected = run("check", "--jobs", "1", site)
        # Two threads of a 512 MB stack fit in 1300 MB of address space, the third does not, and
        # what is left holds the pages' work.
        code, out, err = run("check", "--jobs", "48", site, address_space=1300 * MB, stack=512 * MB)
        self.assertEqual((code, out, err), expected, err[:300])
        self.assertEqual(code, 1)


if __name__ == "__main__":
    clikit.BINARY, clikit.FIXTURES = sys.argv[1], sys.argv[2]
    SANITIZED = "--sanitized" in sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=1)
