#!/usr/bin/env python3
"""tarnwerk-cli run as a user runs it: exit codes, output formats, files written, and what is left
alone. Usage: end_to_end.py <tarnwerk-cli> <fixtures folder>"""

import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import clikit
from clikit import fixture, read, run


class Usage(unittest.TestCase):
    def test_help_and_version(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        for word in (b"encode", b"check", b"protect", b"decoder", b"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"):
            self.assertIn(word, out)
        code, out, _ = run("--version")
        self.assertEqual((code, out.startswith(b"tarnwerk-cli ")), (0, True), out)

    def test_usage_errors_exit_2_with_one_line(self):
        cases = [
            ("no command", []),
            ("unknown command", ["shred", "x"]),
            ("level out of range", ["check", "--level", "7", fixture("malformed-page.html")]),
            ("a shard that is no part", ["check", "--shard", "4/3", fixture("malformed-page.html")]),
            ("protect without a way to write", ["protect", fixture("malformed-page.html")]),
            ("both ways to write", ["protect", "--in-place", "--out", "/tmp/x", fixture("malformed-page.html")]),
            ("missing file", ["check", "/nonexistent/page.html"]),
        ]
        for name, arguments in cases:
            with self.subTest(name):
                code, out, err = run(*arguments)
                self.assertEqual(code, 2, f"{name}: stdout {out!r} stderr {err!r}")
                self.assertEqual(len(err.strip().splitlines()), 1, f"{name}: {err!r}")
        _, _, err = run("check", "/nonexistent/page.html")
        self.assertIn(b"/nonexistent/page.html", err)


class Encode(unittest.TestCase):
    def test_outputs(self):
        scheme = b"&#109;&#97;&#105;&#108;&#116;&#111;:"
        cases = [
            ("unicode of ASCII", ["a@b.de", "--format", "unicode"], b"&#97;&#64;&#98;&#46;&#100;&#101;\n"),
            ("mailto with subject", ["a@b.de", "--subject", "x y", "--format", "mailto"],
             scheme + b"&#97;&#64;&#98;&#46;&#100;&#101;&#63;&#115;&#117;&#98;&#106;&#101;&#99;&#116;&#61;&#120;&#37;&#50;&#48;&#121;\n"),
            ("one reference per code point", ["\u0142@b.de", "--format", "unicode"], b"&#322;&#64;&#98;&#46;&#100;&#101;\n"),
            ("Windows-1252: one per byte of the code page", ["\u20ac@b.de", "--format", "unicode", "--charset", "windows-1252"],
             b"&#128;&#64;&#98;&#46;&#100;&#101;\n"),
            ("link with name", ["a@b.de", "--name", "Me", "--format", "link"],
             b'<a href="' + scheme + b'&#97;&#64;&#98;&#46;&#100;&#101;">&#77;&#101;</a>\n'),
        ]
        for name, arguments, expected in cases:
            with self.subTest(name):
                code, out, err = run("encode", *arguments)
                self.assertEqual((code, out), (0, expected), err)

    def test_script_is_the_desktop_programs_bytes_in_windows_1252(self):
        code, out, _ = run("encode", "m\u00fcller@b.de", "--format", "script", "--charset", "windows-1252")
        self.assertEqual(code, 0)
        lines = out.split(b"\n")
        self.assertEqual(lines[0], b'<script language="JavaScript">')
        self.assertEqual(lines[2], b'   var prefix ="m\xfcller";')
        self.assertEqual(len(lines), 8, out)  # seven lines, each ended by LF
        code, out, _ = run("encode", "m\u00fcller@b.de", "--format", "script")
        self.assertIn(b'   var prefix ="m\xc3\xbcller";', out)

    def test_errors_print_nothing_on_stdout(self):
        cases = [
            ("character Windows-1252 lacks", ["\u0142@b.de", "--charset", "windows-1252"], b"U+0142"),
            ("C1 control in a reference format", ["a\u0085@b.de", "--format", "mailto"], b"U+0085"),
            ("empty address", [""], b"empty"),
        ]
        for name, arguments, named in cases:
            with self.subTest(name):
                code, out, err = run("encode", *arguments)
                self.assertEqual((code, out), (2, b""), err)
                self.assertIn(named, err)
        code, out, err = subprocess.run([clikit.BINARY, "encode", b"a\xfc@b.de"], capture_output=True).returncode, None, None
        self.assertEqual(code, 2, "bytes that are not UTF-8")

    def test_json(self):
        code, out, _ = run("encode", "a@b.de", "--name", "M\u00fc", "--charset", "windows-1252", "--json")
        self.assertEqual(code, 0)
        document = json.loads(out)
        self.assertEqual(document["link"]["plain"], '<a href="mailto:a@b.de">M\u00fc</a>')
        self.assertEqual(len(document["script"]), 7)


class Check(unittest.TestCase):
    def test_lines_and_exit_codes(self):
        code, out, _ = run("check", fixture("email-off-region.html"))
        self.assertEqual(code, 1)
        lines = out.decode().splitlines()
        self.assertEqual(lines[0], fixture("email-off-region.html") + ":4:15: press@example.com (level 0)")
        self.assertEqual(lines[1], fixture("email-off-region.html")
                         + ":5:53: keep@example.com (level 0) left alone by protect: email_off region")
        code, out, _ = run("check", fixture("address-split-by-tag.html"))
        self.assertEqual((code, out), (0, b""), "nothing at level 0")
        code, out, _ = run("check", "--level", "3", fixture("address-split-by-tag.html"))
        self.assertEqual(code, 1)
        self.assertIn(b":4:13: kontakt@example.com (level 3)", out)

    def test_an_escaped_local_part_is_reported_decoded_from_level_2_on(self):
        folder = tempfile.mkdtemp()
        try:
            page = os.path.join(folder, "escaped.html")
            with open(page, "wb") as f:
                f.write(b'<p><a href="mailto:%61%62%63@example.org">Mail</a></p>\n')
            self.assertEqual(run("check", "--level", "1", page), (1, f"{page}:1:20: %61%62%63@example.org (level 0)\n".encode(), b""))
            self.assertEqual(run("check", "--level", "2", page), (1, f"{page}:1:20: abc@example.org (level 2)\n".encode(), b""))
        finally:
            shutil.rmtree(folder)

    def test_a_script_file_reads_its_escapes_as_an_inline_script_does(self):
        # Level 1 of a script file and level 4 of the same script inline read the escapes alike:
        # octal, braced with many digits, a line continuation, as \x40 and \u0040 are.
        script = fixture("escapes-in-script-file.js")
        code, out, _ = run("check", "--level", "1", script)
        self.assertEqual(code, 1)
        at_level_1 = sorted(line.split(": ")[1].split(" (")[0] for line in out.decode().splitlines()
                            if "(level 1)" in line)
        self.assertEqual(at_level_1, ["pq@r.de", "ua@v.de", "x@y.de", "x@y.de", "x@y.de", "x@y.de"])
        with tempfile.TemporaryDirectory() as folder:
            page = os.path.join(folder, "page.html")
            with open(page, "wb") as f:
                f.write(b"<script>" + read(script) + b"</script>")
            code, out, _ = run("check", "--level", "4", page)
            inline = sorted(line.split(": ")[1].split(" (")[0] for line in out.decode().splitlines()
                            if "(level 4)" in line)
        self.assertEqual(code, 1)
        self.assertEqual(sorted(set(inline)), sorted(set(at_level_1)))

    def test_folders_json_and_order_whatever_the_threads(self):
        with tempfile.TemporaryDirectory() as folder:
            site = os.path.join(folder, "site")
            shutil.copytree(clikit.FIXTURES, site)
            os.makedirs(os.path.join(site, "sub"))
            shutil.copy(fixture("hidden-decoy.html"), os.path.join(site, "sub", "UPPER.HTM"))
            with open(os.path.join(site, "notes.txt"), "w") as f:
                f.write("skip@example.com")
            os.makedirs(os.path.join(site, ".git", "logs"))
            with open(os.path.join(site, ".git", "logs", "HEAD"), "w") as f:
                f.write("0000 1111 A Author <history@example.com> 1766563200 +0000\tcommit: site\n")
            # A picture by its content, whatever its name says: never read, so its bytes are no finding.
            with open(os.path.join(site, "logo.txt"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR picture@example.com")
            code1, out1, err1 = run("check", "--level", "4", "--jobs", "1", site)
            code4, out4, err4 = run("check", "--level", "4", "--jobs", "4", site)
            self.assertEqual(code1, 2, "the folder holds pages that are refused")
            self.assertEqual((out1, err1), (out4, err4))
            self.assertIn(b"notes.txt:1:1: skip@example.com (level 0) left alone by protect: plain text", out1)
            self.assertNotIn(b"logo.txt", out1 + err1)
            self.assertNotIn(b"history@example.com", out1, "version control's folder is not walked")
            self.assertIn(b"UPPER.HTM", out1)
            self.assertIn(b"unsupported-charset.html:2:13: declares charset \"shift_jis\"", err1)
            code, out, _ = run("check", "--json", "--level", "2", site)
            document = json.loads(out)
            self.assertEqual(code, 2)
            paths = [f["path"] for f in document["files"]]
            self.assertEqual(paths, sorted(paths))
            summary = document["summary"]
            self.assertEqual(summary["errors"], 2)
            self.assertEqual(summary["findings"], sum(len(f["findings"]) for f in document["files"]))
            self.assertEqual(summary["left_alone"],
                             sum(1 for f in document["files"] for x in f["findings"] if x["left_alone"]))
            charsets = {os.path.basename(f["path"]): f["charset"] for f in document["files"]}
            self.assertEqual(charsets["windows-1252-page.html"], "windows-1252")
            self.assertEqual(charsets["debian-libxslt-bugs-latin1.html"], "windows-1252")
            self.assertEqual(charsets["utf8-bom.html"], "utf-8")


class Protect(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.site = os.path.join(self.folder, "site")
        os.makedirs(os.path.join(self.site, "deep"))
        for name in ("email-off-region.html", "already-protected.html", "windows-1252-page.html"):
            shutil.copy(fixture(name), os.path.join(self.site, name))
        shutil.copy(fixture("href-with-query.html"), os.path.join(self.site, "deep", "query.html"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def pages(self, root):
        found = {}
        for base, _, names in os.walk(root):
            for name in names:
                path = os.path.join(base, name)
                found[os.path.relpath(path, root)] = read(path)
        return found

    def test_dry_run_prints_a_diff_and_changes_nothing(self):
        before = self.pages(self.site)
        times = {p: os.stat(os.path.join(self.site, p)).st_mtime_ns for p in before}
        code, out, _ = run("protect", "--dry-run", self.site)
        self.assertEqual(code, 1)
        self.assertIn(b"--- a/" + os.path.join(self.site, "deep", "query.html").lstrip("/").encode(), out)
        self.assertIn(b"\n@@ -", out)
        self.assertIn(b"\n-<p>Protected: press@example.com</p>\n", out)
        self.assertNotIn(b"already-protected", out)
        self.assertEqual(self.pages(self.site), before)
        self.assertEqual({p: os.stat(os.path.join(self.site, p)).st_mtime_ns for p in before}, times)

    def test_what_protect_leaves_readable_is_said_with_checks_reason(self):
        page, notes = fixture("address-in-script.html"), os.path.join(self.site, "notes.txt")
        with open(notes, "w") as f:
            f.write("Kontakt: skip@example.com\n")
        code, out, err = run("protect", "--dry-run", page, notes)
        self.assertEqual(code, 1)
        lines = err.decode().splitlines()
        self.assertEqual(lines[:4], [page + ":3:24: support@example.com left alone: script",
                                     page + ":4:21: design@example.com left alone: style",
                                     page + ":8:23: draft@example.com left alone: textarea",
                                     page + ":9:19: legacy@example.com left alone: comment"])
        self.assertRegex(lines[4], "^" + re.escape(notes) + r":1:10: skip@example\.com left alone: plain text, .*: leave the address out")
        code, out, _ = run("protect", "--dry-run", "--json", page, notes)
        document = json.loads(out)
        _, checked, _ = run("check", "--json", page, notes)
        for protected, found in zip(document["files"], json.loads(checked)["files"]):
            self.assertEqual([(x["line"], x["column"], x["text"], x["reason"]) for x in protected["left_alone"]],
                             [(x["line"], x["column"], x["address"], x["left_alone"]) for x in found["findings"]
                              if x["left_alone"]])
        self.assertEqual(len(document["files"][0]["left_alone"]), 4)

    def test_out_writes_every_page_at_its_relative_path(self):
        out_dir = os.path.join(self.folder, "out")
        code, out, err = run("protect", "--out", out_dir, self.site)
        self.assertEqual(code, 0, err)
        written = self.pages(out_dir)
        self.assertEqual(sorted(written), sorted(self.pages(self.site)))
        self.assertEqual(written["already-protected.html"], read(fixture("already-protected.html")),
                         "an unchanged page byte for byte")
        self.assertNotIn(b"press@example.com", written["email-off-region.html"])
        self.assertIn(b"<!--email_off--><p>Kept as written: <a href=\"mailto:keep@example.com\">",
                      written["email-off-region.html"])
        # Windows-1252 bytes outside the addresses are untouched.
        self.assertIn(b"M\xfcller GmbH \x80 10", written["windows-1252-page.html"])
        # A second run changes nothing.
        code, out, _ = run("protect", "--dry-run", out_dir)
        self.assertEqual((code, out), (0, b""))
        # Single files land under their own name.
        single = os.path.join(self.folder, "single")
        code, _, _ = run("protect", "--out", single, os.path.join(self.site, "deep", "query.html"))
        self.assertEqual((code, os.listdir(single)), (0, ["query.html"]))

    def test_in_place_replaces_changed_pages_only_and_keeps_modes(self):
        page = os.path.join(self.site, "email-off-region.html")
        untouched = os.path.join(self.site, "already-protected.html")
        os.chmod(page, 0o640)
        untouched_time = os.stat(untouched).st_mtime_ns
        code, out, err = run("protect", "--in-place", self.site)
        self.assertEqual(code, 0, err)
        self.assertIn(b"email-off-region.html: 3 changes", out)
        self.assertEqual(stat.S_IMODE(os.stat(page).st_mode), 0o640)
        self.assertEqual(os.stat(untouched).st_mtime_ns, untouched_time)
        self.assertNotIn(b"press@example.com", read(page))
        leftovers = [n for n in os.listdir(self.site) if "tarnwerk" in n]
        self.assertEqual(leftovers, [])
        for f in json.loads(run("check", "--json", self.site)[1])["files"]:
            for finding in f["findings"]:
                self.assertIsNotNone(finding["left_alone"], f"{f['path']}: {finding}")

    def test_unreadable_charset_is_left_alone_with_an_error(self):
        page = os.path.join(self.site, "sjis.html")
        shutil.copy(fixture("unsupported-charset.html"), page)
        before = read(page)
        code, _, err = run("protect", "--in-place", self.site)
        self.assertEqual(code, 2)
        self.assertIn(b"sjis.html:2:13:", err)
        self.assertEqual(read(page), before)
        self.assertNotIn(b"press@example.com", read(os.path.join(self.site, "email-off-region.html")),
                         "the other pages are still protected")

    def test_feeds_and_json_are_protected_and_broken_ones_left_alone_with_where(self):
        files = {
            "feed.xml": b'<?xml version="1.0"?>\n<rss><channel><item><author>a@b.de</author>\n'
                        b'<description>&lt;a href="mailto:c@d.de"&gt;c@d.de&lt;/a&gt;</description></item></channel></rss>\n',
            "index.json": b'{"pages": [{"text": "Mail c@d.de"}]}\n',
            "broken.xml": b"<rss>\n  <item>a@b.de</rss>\n",
            "broken.json": b'{"text": "a@b.de",\n  }\n',
        }
        for name, data in files.items():
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(data)
        code, out, err = run("protect", "--in-place", self.site)
        self.assertEqual(code, 2, "two files could not be read")
        self.assertIn(b"broken.xml:2:17: not well-formed XML (mismatched tag); file left alone", err)
        self.assertIn(b"broken.json:2:3: not JSON: ", err)
        for name in ("broken.xml", "broken.json"):
            self.assertEqual(read(os.path.join(self.site, name)), files[name])
        feed = read(os.path.join(self.site, "feed.xml"))
        self.assertIn(b"<author>&#97;&#64;&#98;&#46;&#100;&#101;</author>", feed)
        self.assertIn(b'&lt;a href="mailto:&amp;#99;&amp;#64;', feed, "the carried HTML stays escaped")
        self.assertEqual(read(os.path.join(self.site, "index.json")), b'{"pages": [{"text": "Mail c\\u0040d.de"}]}\n')
        code, out, _ = run("protect", "--dry-run", os.path.join(self.site, "feed.xml"),
                           os.path.join(self.site, "index.json"))
        self.assertEqual((code, out), (0, b""), "a second run changes nothing")
        document = json.loads(run("check", "--json", "--level", "1", os.path.join(self.site, "feed.xml"),
                                  os.path.join(self.site, "index.json"))[1])
        self.assertEqual([(f["kind"], [x["address"] for x in f["findings"]]) for f in document["files"]],
                         [("xml", ["a@b.de", "c@d.de", "c@d.de"]), ("json", ["c@d.de"])])

    def test_a_failed_write_leaves_the_page_and_no_partial_file(self):
        blocker = os.path.join(self.folder, "blocker")
        with open(blocker, "w") as f:
            f.write("a file where the output folder should be")
        code, _, err = run("protect", "--out", os.path.join(blocker, "out"), self.site)
        self.assertEqual(code, 2, err)
        self.assertEqual(sorted(os.listdir(self.folder)), ["blocker", "site"])
        self.assertEqual(read(blocker), b"a file where the output folder should be")


class ClickLink(unittest.TestCase):
    def test_decoder_is_the_same_bytes_every_run(self):
        code, first, _ = run("decoder")
        self.assertEqual(code, 0)
        self.assertEqual(run("decoder"), (0, first, b""))
        self.assertLess(len(first), 1024)
        code, integrity, _ = run("decoder", "--integrity")
        self.assertEqual(code, 0)
        self.assertRegex(integrity, rb"^sha384-[A-Za-z0-9+/]{64}\n$")

    def test_usage_and_option_errors_exit_2_with_one_line_and_nothing_on_stdout(self):
        page = fixture("href-with-query.html")
        click = ["protect", "--dry-run", "--method", "click"]
        cases = [
            ("a label without the click format", ["encode", "a@b.de", "--label", "Mail"], b"--format click"),
            ("a fallback with another format", ["encode", "a@b.de", "--format", "link", "--fallback", "/k"],
             b"--format click"),
            ("a click method without the decoder's URL", [*click, page], b"--decoder-url"),
            ("click options without the click method", ["protect", "--dry-run", "--label", "Mail", page],
             b"--method click"),
            ("an address as the label", ["encode", "a@b.de", "--format", "click", "--label", "x@y.de"],
             b"--label: holds an address"),
            ("a mailto: fallback", [*click, "--decoder-url", "/d.js", "--fallback", "mailto:x@y.de", page],
             b"--fallback: holds an address"),
            ("an empty label", [*click, "--decoder-url", "/d.js", "--label", "", page], b"--label: empty"),
            ("an unknown method", ["protect", "--dry-run", "--method", "rot13", page], b"--method"),
            ("a javascript: fallback", [*click, "--decoder-url", "/d.js", "--fallback", "javascript:alert(1)", page],
             b"--fallback: a javascript: URL"),
            ("a data: fallback for encode", ["encode", "a@b.de", "--format", "click", "--fallback", "data:,x"],
             b"--fallback: a data: URL"),
            ("an address behind %-escapes in the fallback",
             [*click, "--decoder-url", "/d.js", "--fallback", "mailto:info%40example.org", page],
             b"--fallback: holds an address"),
            ("a data: decoder", [*click, "--decoder-url", "data:text/javascript,alert(1)", page],
             b"--decoder-url: a data: URL"),
        ]
        for name, arguments, said in cases:
            with self.subTest(name):
                code, out, err = run(*arguments)
                self.assertEqual((code, out), (2, b""), f"{name}: {err!r}")
                self.assertEqual(len(err.strip().splitlines()), 1, f"{name}: {err!r}")
                self.assertIn(said, err)

    def test_a_run_that_continues_the_address_is_written_as_references_and_said(self):
        folder = tempfile.mkdtemp()
        try:
            page = os.path.join(folder, "irish.html")
            with open(page, "wb") as f:
                f.write(b"<!DOCTYPE html><meta charset=utf-8>\n<p>Mail o'brien@example.com or k&amp;r@example.com</p>\n")
            code, out, err = run("protect", "--dry-run", "--method", "click", "--decoder-url", "/d.js", page)
            self.assertEqual(code, 1, err)
            said = "written as references, not as a click link: the characters around it continue the address"
            self.assertEqual(err.decode().splitlines(), [f"{page}:2:9: o'brien@example.com {said}",
                                                         f"{page}:2:32: k&r@example.com {said}"])
            self.assertNotIn(b"data-tarnwerk", out)
            self.assertIn(b"&#111;&#39;&#98;", out)
            code, out, err = run("protect", "--json", "--dry-run", "--method", "click", "--decoder-url", "/d.js", page)
            left = json.loads(out)["files"][0]["left_alone"]
            self.assertEqual([(l["text"], l["reason"]) for l in left],
                             [("o'brien@example.com", said), ("k&r@example.com", said)])
        finally:
            shutil.rmtree(folder)

    def test_encode_click_and_its_json(self):
        code, out, err = run("encode", "a@b.de", "--subject", "Hallo Welt", "--format", "click", "--fallback", "/k?a&b")
        self.assertEqual(code, 0, err)
        self.assertRegex(out, rb'^<a href="/k\?a&amp;b" data-tarnwerk="[0-9a-f]+">E\xe2\x80\x91Mail</a>\n$')
        code, out, err = run("encode", "a@b.de", "--subject", "Hallo Welt", "--format", "click", "--json")
        self.assertEqual(code, 0, err)
        document = json.loads(out)
        self.assertEqual(document["click"]["plain"], "mailto:a@b.de?subject=Hallo%20Welt")
        # The URL the click link opens: its subject whole, where the Mailto page's begins a field at "&".
        code, out, err = run("encode", "a@b.de", "--subject", "A & B?", "--format", "all", "--json")
        self.assertEqual(json.loads(out)["mailto"]["plain"], "mailto:a@b.de?subject=A%20&%20B?")
        code, out, err = run("encode", "a@b.de", "--subject", "A & B?", "--format", "click", "--json")
        self.assertEqual(json.loads(out)["click"]["plain"], "mailto:a@b.de?subject=A%20%26%20B%3F")
        self.assertNotIn("@", document["click"]["text"])
        self.assertNotIn("mailto", document)

    def test_protect_in_place_then_a_second_run_changes_nothing(self):
        folder = tempfile.mkdtemp()
        try:
            page = os.path.join(folder, "query.html")
            shutil.copy(fixture("href-with-query.html"), page)
            os.chmod(page, 0o640)
            click = ["--method", "click", "--decoder-url", "/tarnwerk-decode.js"]
            code, out, err = run("protect", "--in-place", *click, page)
            self.assertEqual((code, err), (0, b""))
            self.assertIn(b"query.html: 4 changes", out)
            self.assertEqual(stat.S_IMODE(os.stat(page).st_mode), 0o640)
            written = read(page)
            self.assertEqual(written.count(b'<script src="/tarnwerk-decode.js" defer></script></head>'), 1)
            self.assertEqual(written.count(b"data-tarnwerk="), 3)
            self.assertEqual(run("protect", "--dry-run", *click, page), (0, b"", b""))
            self.assertEqual(run("check", "--level", "4", page), (0, b"", b""))
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    clikit.BINARY, clikit.FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=1)
