#!/usr/bin/env python3
"""check as a gate a site can live with, run as a user runs it: only addresses whose domain ends in
a top-level domain of the Public Suffix List count (a picture's name with "@2x" does not), addresses
written out (name [at] example [dot] org) are found at level 3 while prose is not, and the
opt-outs (data-tarnwerk-ignore, --ignore-address, a folder's .tarnwerkignore, --no-ignore) leave
findings out of the report while the JSON summary counts each of them as ignored.
Usage: check_gate.py <tarnwerk-cli> <fixtures folder>"""

import json
import os
import shutil
import sys
import tempfile
import unittest

import clikit
from clikit import fixture, read, run


def write(path, text):
    clikit.write(path, text.encode("utf-8"))


def check_json(*arguments):
    code, out, err = run("check", "--json", *arguments)
    if code not in (0, 1):
        raise AssertionError(f"check {arguments} exit {code}: {err!r}")
    document = json.loads(out)
    found = [(os.path.basename(f["path"]), x["address"], x["left_alone"]) for f in document["files"]
             for x in f["findings"]]
    return code, found, document["summary"]


PICTURES = ["logo@2x.png", "logo@2x.png", "logo@3x.jpg", "icon@3x.webp", "sprite@2x.svg", "theme@2x.css",
            "app@1.2.min.js", "pkg@1.2.3.tgz"]
REAL = ["kontakt@example.com", "hello@studio.amsterdam", "info@пример.рф"]


class RealAddresses(unittest.TestCase):
    def test_only_a_top_level_domain_of_the_list_makes_an_address(self):
        code, found, summary = check_json("--level", "3", fixture("picture-names-with-at.html"))
        self.assertEqual([address for _, address, _ in found], REAL)
        self.assertEqual((code, summary["findings"], summary["ignored"]), (1, 3, 0))

    def test_bare_pattern_shows_what_the_pattern_alone_matches(self):
        code, found, _ = check_json("--bare-pattern", fixture("picture-names-with-at.html"))
        self.assertEqual(code, 1)
        self.assertEqual(sorted(address for _, address, _ in found), sorted(PICTURES + REAL))

    def test_protect_leaves_picture_names_as_written(self):
        with tempfile.TemporaryDirectory() as out:
            code, _, err = run("protect", "--out", out, fixture("picture-names-with-at.html"))
            self.assertEqual(code, 0, err)
            written = read(os.path.join(out, "picture-names-with-at.html")).decode("utf-8")
            for name in PICTURES:
                self.assertIn(name, written)
            for address in REAL:
                self.assertNotIn(address, written)


class WrittenOut(unittest.TestCase):
    PAGE = "written-out-addresses.html"
    # (line, address as read back, the form as the page has it), from the page's own lines.
    FORMS = [
        (4, "name@example.org", "name [at] example [dot] org"),
        (5, "sales@example.org", "sales(at)example.org"),
        (6, "support@example.com", "support AT example DOT com"),
        (7, "kontakt@beispiel.de", "kontakt (ät) beispiel (punkt) de"),
        (8, "office@example.net", "of<U+200B>fice@example.net"),
        (9, "jobs@example.com", "jo<U+00AD>bs@exam<U+00AD>ple.com"),
    ]

    def test_found_at_level_3_as_the_form_they_are_with_advice(self):
        code, out, err = run("check", "--level", "3", "--json", fixture(self.PAGE))
        self.assertEqual(code, 1, err)
        findings = json.loads(out)["files"][0]["findings"]
        # A piece that the pattern finds as it stands is a finding of level 0 of its own.
        piece = [f for f in findings if "written_out" not in f]
        self.assertEqual([(f["address"], f["level"], f["left_alone"]) for f in piece], [("fice@example.net", 0, None)])
        findings = [f for f in findings if "written_out" in f]
        self.assertEqual([(f["line"], f["address"], f["written_out"]) for f in findings], self.FORMS)
        for finding in findings:
            self.assertEqual(finding["level"], 3)
            self.assertIn("write the address plainly and let protect hide it, or ignore it", finding["left_alone"])
        code, out, _ = run("check", "--level", "3", fixture(self.PAGE))
        self.assertIn('written-out-addresses.html:4:11: name@example.org (level 3) as "name [at] example [dot] org" '
                      'left alone by protect: written out', out.decode())

    def test_below_level_3_only_the_plain_piece_of_one(self):
        _, found, _ = check_json("--level", "2", fixture(self.PAGE))
        self.assertEqual([address for _, address, _ in found], ["fice@example.net"])

    def test_in_plain_text_too(self):
        with tempfile.TemporaryDirectory() as folder:
            write(os.path.join(folder, "kontakt.rst.txt"), "Mail: name [at] example [dot] org\n")
            _, found, _ = check_json("--level", "3", folder)
            self.assertEqual([(name, address) for name, address, _ in found], [("kontakt.rst.txt", "name@example.org")])
            self.assertIn("html_copy_source", found[0][2])
            self.assertEqual(check_json("--level", "2", folder)[1], [])

    def test_prose_with_at_and_dot_is_no_address_at_any_level(self):
        for level in ("0", "3", "4"):
            with self.subTest(level=level):
                self.assertEqual(run("check", "--level", level, fixture("prose-with-at-and-dot.html")), (0, b"", b""))

    def test_protect_leaves_them_as_written(self):
        with tempfile.TemporaryDirectory() as out:
            code, _, err = run("protect", "--out", out, fixture(self.PAGE), fixture("prose-with-at-and-dot.html"))
            self.assertEqual(code, 0, err)
            original = read(fixture(self.PAGE)).decode()
            written = read(os.path.join(out, self.PAGE)).decode()
            # Every line but the one whose piece the pattern finds as it stands (fice@example.net).
            self.assertEqual([line for line in original.splitlines() if "fice@" not in line],
                             [line for line in written.splitlines() if "Office:" not in line])
            self.assertEqual(read(os.path.join(out, "prose-with-at-and-dot.html")),
                             read(fixture("prose-with-at-and-dot.html")))
            code, found, _ = check_json("--level", "3", os.path.join(out, self.PAGE))
            self.assertEqual([address for _, address, _ in found if address != "fice@example.net"],
                             [a for _, a, _ in self.FORMS])


class ElementOptOut(unittest.TestCase):
    PAGE = "ignore-marked-element.html"
    INSIDE = ["demo@example.com", "demo-link@example.com", "demo-link@example.com", "badge@example.com"]

    def test_check_reports_nothing_inside_and_counts_it(self):
        code, found, summary = check_json("--level", "3", fixture(self.PAGE))
        self.assertEqual(found, [(self.PAGE, "office@example.org", None)])
        self.assertEqual((code, summary["findings"], summary["ignored"]), (1, 1, len(self.INSIDE)))

    def test_no_ignore_shows_them_as_left_alone(self):
        _, found, summary = check_json("--no-ignore", fixture(self.PAGE))
        self.assertEqual([(a, r) for _, a, r in found],
                         [(a, "data-tarnwerk-ignore") for a in self.INSIDE] + [("office@example.org", None)])
        self.assertEqual(summary["ignored"], 0)

    def test_protect_leaves_the_element_as_written(self):
        with tempfile.TemporaryDirectory() as out:
            code, _, err = run("protect", "--out", out, fixture(self.PAGE))
            self.assertEqual(code, 0, err)
            original, written = read(fixture(self.PAGE)), read(os.path.join(out, self.PAGE))
            element = original[original.index(b"<div"):original.index(b"</div>") + 6]
            self.assertIn(element, written)
            self.assertIn(b'<img data-tarnwerk-ignore src="/x.png" alt="badge@example.com">', written)
            self.assertNotIn(b"office@example.org", written)


class AddressOptOut(unittest.TestCase):
    def test_globs_over_the_address(self):
        page = fixture("picture-names-with-at.html")
        cases = [
            ("a domain", ["*@example.com"], ["hello@studio.amsterdam", "info@пример.рф"]),
            ("any case", ["HELLO@*"], ["kontakt@example.com", "info@пример.рф"]),
            ("an internationalised domain", ["*@пример.рф"], ["kontakt@example.com", "hello@studio.amsterdam"]),
            ("given twice, both apply", ["*@example.com", "hello@*"], ["info@пример.рф"]),
            ("a character class", ["[hk]*"], ["info@пример.рф"]),
            ("the whole address only", ["example.com"], REAL),
        ]
        for name, globs, reported in cases:
            with self.subTest(name):
                arguments = [a for glob in globs for a in ("--ignore-address", glob)]
                _, found, summary = check_json(*arguments, page)
                self.assertEqual([address for _, address, _ in found], reported)
                self.assertEqual(summary["ignored"], len(REAL) - len(reported))

    def test_only_ignored_findings_exit_0(self):
        code, out, err = run("check", "--ignore-address", "*", fixture("picture-names-with-at.html"))
        self.assertEqual((code, out, err), (0, b"", b""))


class IgnoreFile(unittest.TestCase):
    RULES = """# drafts are never published; ask ops@example.org
drafts/
*.txt
!keep.txt
/top-only.html
address: *@example.net
"""
    FILES = {
        "index.html": ["a@example.org", "b@example.net"],
        "drafts/d.html": ["c@example.org"],
        "notes.txt": ["d@example.org"],
        "keep.txt": ["e@example.org"],
        "top-only.html": ["f@example.org"],
        "sub/top-only.html": ["g@example.org"],
        "sub/drafts/x.html": ["h@example.org"],
    }
    REPORTED = [("index.html", "a@example.org"), ("keep.txt", "e@example.org"), ("top-only.html", "g@example.org")]

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.site = os.path.join(self.folder, "site")
        write(os.path.join(self.site, ".tarnwerkignore"), self.RULES)
        for name, addresses in self.FILES.items():
            write(os.path.join(self.site, name), "<p>" + " ".join(addresses) + "</p>\n")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_paths_and_addresses_it_names_are_not_reported(self):
        code, found, summary = check_json(self.site)
        self.assertEqual([(name, address) for name, address, _ in found], self.REPORTED)
        every = sum(len(a) for a in self.FILES.values())
        self.assertEqual((code, summary["findings"], summary["ignored"]), (1, 3, every - 3))

    def test_no_ignore_reports_every_file_but_the_rules_themselves(self):
        _, found, summary = check_json("--no-ignore", self.site)
        self.assertEqual(sorted(address for _, address, _ in found),
                         sorted(a for addresses in self.FILES.values() for a in addresses))
        self.assertEqual(summary["ignored"], 0)

    def test_only_at_the_top_of_a_folder_given(self):
        # Given the folder below, the rules above it are not read.
        _, found, _ = check_json(os.path.join(self.site, "drafts"))
        self.assertEqual([address for _, address, _ in found], ["c@example.org"])

    def test_protect_leaves_the_files_it_names_as_written(self):
        code, _, err = run("protect", "--in-place", self.site)
        self.assertEqual(code, 0, err)
        self.assertEqual(read(os.path.join(self.site, "drafts/d.html")), b"<p>c@example.org</p>\n")
        self.assertEqual(read(os.path.join(self.site, "top-only.html")), b"<p>f@example.org</p>\n")
        self.assertNotIn(b"a@example.org", read(os.path.join(self.site, "index.html")))
        self.assertNotIn(b"g@example.org", read(os.path.join(self.site, "sub/top-only.html")))
        with tempfile.TemporaryDirectory() as out:
            shutil.rmtree(out)
            code, _, err = run("protect", "--out", out, "--no-ignore", self.site)
            self.assertEqual(code, 0, err)
            self.assertNotIn(b"c@example.org", read(os.path.join(out, "drafts/d.html")))
            self.assertEqual(read(os.path.join(out, ".tarnwerkignore")).decode(), self.RULES)

    def test_an_unreadable_rules_file_is_an_error_naming_it(self):
        rules = os.path.join(self.site, ".tarnwerkignore")
        os.remove(rules)
        os.mkfifo(rules)
        code, _, err = run("check", self.site)
        self.assertEqual(code, 2)
        self.assertIn(b".tarnwerkignore", err)


if __name__ == "__main__":
    clikit.BINARY, clikit.FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
