#!/usr/bin/env python3
"""check --level 5 and 6 against hostile pages, run as a user runs them: each page of
tests/cli/level5-sealed does one thing a page the tool runs must not get away with (reach a server,
write a download, show another file as its own, trick the reading, take the memory, hold its plain
addresses back by not settling, close itself); each page of tests/cli/level6 hides an address behind
a press, or needs none. Servers listen on 127.0.0.1 only. After every run nothing of the browser is
left running, and nothing is written in TMPDIR or HOME.

Usage: level5_sealed.py <tarnwerk-cli> <level5-sealed pages> <level6 pages>"""

import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

import clikit

BINARY = None
SEALED = None
CLICKS = None


def findings_by_page(out):
    document = json.loads(out)
    return {os.path.basename(f["path"]): f for f in document["files"]}, document


def addresses(file):
    return {(x["address"], x["level"]) for x in file["findings"]}


class Server:
    """HTTP on 127.0.0.1 that answers everything and writes down every request line, with a raw
    listener beside it for the page's WebSocket."""

    def __init__(self):
        self.seen = []
        seen = self.seen

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append(self.requestline)
                body = b'document.write("<p>remote@example.net</p>");' if self.path.endswith(".js") else b""
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            do_POST = do_GET

            def log_message(self, *arguments):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.origin = f"http://127.0.0.1:{self.http.server_address[1]}"

    def close(self):
        self.http.shutdown()
        self.http.server_close()


class Sealed(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tarnwerk-sealed-")
        self.home = os.path.join(self.tmp, "home")
        self.temp = os.path.join(self.tmp, "temp")
        os.makedirs(self.home)
        os.makedirs(self.temp)
        # A site of its own, with a file outside it that a page tries to show as its own.
        self.site = os.path.join(self.tmp, "site")
        shutil.copytree(SEALED, self.site)
        os.makedirs(os.path.join(self.tmp, "elsewhere"))
        with open(os.path.join(self.tmp, "elsewhere", "secret.html"), "w") as f:
            f.write("<p>secret@example.net</p>\n")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(TMPDIR=self.temp, HOME=self.home)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def page(self, name):
        return os.path.join(self.site, name)

    def run_tool(self, *arguments):
        process = subprocess.run([BINARY, *arguments], capture_output=True, timeout=300, env=self.env)
        return process.returncode, process.stdout, process.stderr

    def assert_nothing_left(self):
        self.assertEqual(clikit.still_running(self.temp), [])
        for folder in (self.temp, self.home):
            left = [os.path.relpath(os.path.join(base, name), folder)
                    for base, folders, files in os.walk(folder) for name in folders + files]
            self.assertEqual(left, [], f"left in {folder}")

    def test_no_request_leaves_the_site_and_each_is_counted(self):
        server = Server()
        self.addCleanup(server.close)
        path = self.page("requests-to-a-test-server.html")
        with open(path) as f:
            text = f.read().replace("__ORIGIN__", server.origin)
        with open(path, "w") as f:
            f.write(text)
        code, out, err = self.run_tool("check", "--level", "5", "--json", path)
        self.assertEqual(code, 1, err)
        found, document = findings_by_page(out)
        self.assertEqual(document["errors"], [])
        self.assertEqual(addresses(found["requests-to-a-test-server.html"]), {("page@example.org", 0)})
        # Style sheet, script, picture, frame, fetch and beacon at least; the WebSocket never gets
        # as far as a request, nor does the refresh to another document.
        self.assertGreaterEqual(found["requests-to-a-test-server.html"]["refused_requests"], 6)
        code, out, err = self.run_tool("check", "--level", "5", path)
        self.assertEqual(code, 1, err)
        self.assertRegex(err.decode(), r"requests-to-a-test-server\.html: \d+ requests refused")
        self.assertEqual(server.seen, [])
        self.assert_nothing_left()
        # The faithful harvester, on request: the page reaches the server, with a warning.
        code, out, err = self.run_tool("check", "--level", "5", "--json", "--allow-network", path)
        self.assertEqual(code, 1, err)
        self.assertIn(b"warning: --allow-network", err)
        found, _ = findings_by_page(out)
        self.assertIn(("remote@example.net", 5), addresses(found["requests-to-a-test-server.html"]))
        self.assertTrue(any("remote.js" in line for line in server.seen), server.seen)
        self.assert_nothing_left()

    def test_a_download_writes_nothing_and_home_stays_empty(self):
        code, out, err = self.run_tool("check", "--level", "5", "--json", self.page("download-on-load.html"))
        self.assertEqual(code, 1, err)
        found, document = findings_by_page(out)
        self.assertEqual(document["errors"], [])
        self.assertEqual(addresses(found["download-on-load.html"]), {("files@example.org", 0)})
        self.assert_nothing_left()

    def test_another_file_is_never_credited_to_the_page(self):
        code, out, err = self.run_tool("check", "--level", "5", "--json", self.page("navigates-to-another-file.html"))
        self.assertEqual(code, 1, err)
        found, document = findings_by_page(out)
        self.assertEqual(document["errors"], [])
        self.assertEqual(addresses(found["navigates-to-another-file.html"]), {("own@example.org", 0)})
        self.assertEqual(found["navigates-to-another-file.html"]["refused_requests"], 1)
        self.assert_nothing_left()

    def test_replaced_prototypes_change_nothing_and_closed_shadow_roots_are_read(self):
        code, out, err = self.run_tool("check", "--level", "5", "--json", self.page("prototype-tricks.html"))
        self.assertEqual(code, 1, err)
        found, document = findings_by_page(out)
        self.assertEqual(document["errors"], [])
        self.assertEqual(addresses(found["prototype-tricks.html"]),
                         {("hidden@example.org", 5), ("shadow@example.org", 5)})
        self.assert_nothing_left()

    def test_a_page_over_the_memory_limit_is_its_error_and_the_run_goes_on(self):
        code, out, err = self.run_tool("check", "--level", "5", "--json", "--jobs", "1", "--memory-limit", "200",
                                       self.page("over-the-memory-limit.html"), self.page("download-on-load.html"))
        self.assertEqual(code, 2, err)
        found, document = findings_by_page(out)
        self.assertEqual(len(document["errors"]), 1, document["errors"])
        self.assertIn("over-the-memory-limit.html: went over the memory limit of 200 MB", document["errors"][0])
        # Its plain address stands, and the next page is read in a tab of its own.
        self.assertEqual(addresses(found["over-the-memory-limit.html"]), {("heavy@example.org", 0)})
        self.assertEqual(addresses(found["download-on-load.html"]), {("files@example.org", 0)})
        self.assert_nothing_left()

    def test_a_page_that_never_settles_keeps_its_plain_addresses(self):
        code, out, err = self.run_tool("check", "--level", "5", "--json", "--page-timeout", "2",
                                       self.page("endless-loop-with-plain-address.html"))
        self.assertEqual(code, 2, err)
        found, document = findings_by_page(out)
        self.assertEqual(len(document["errors"]), 1, document["errors"])
        self.assertIn("did not settle within 2 s", document["errors"][0])
        self.assertEqual(addresses(found["endless-loop-with-plain-address.html"]), {("plain@example.org", 0)})
        self.assertEqual(document["summary"]["errors"], 1)
        self.assert_nothing_left()

    def test_a_page_that_closes_itself_is_read_or_said_at_once(self):
        code, out, err = self.run_tool("check", "--level", "5", "--json", "--page-timeout", "60",
                                       self.page("closes-itself.html"))
        found, document = findings_by_page(out)
        self.assertEqual(addresses(found["closes-itself.html"]), {("before@example.org", 0)})
        # Chromium 156 keeps a tab the protocol opened, whatever its script says; were it closed,
        # the error says so, not "did not settle".
        for error in document["errors"]:
            self.assertIn("closed itself", error)
        self.assertEqual(code, 2 if document["errors"] else 1, err)
        self.assert_nothing_left()


class Pressed(unittest.TestCase):
    """Level 6 on the three kinds of address a press reveals, and on a page that needs none."""

    EXPECTED = {
        "click-link.html": {("sales@example.com", 6)},
        "show-address-button.html": {("sales@example.org", 6)},
        "onclick-builds-mailto.html": {("office@example.net", 6)},
    }
    CLEAN = "no-click-needed.html"

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tarnwerk-press-")
        self.temp = os.path.join(self.tmp, "temp")
        os.makedirs(self.temp)
        self.site = os.path.join(self.tmp, "site")
        shutil.copytree(CLICKS, self.site)
        # The click link's decoder, as the tool gives it, beside the page.
        decoder = subprocess.run([BINARY, "decoder"], capture_output=True, check=True).stdout
        with open(os.path.join(self.site, "tarnwerk-decode.js"), "wb") as f:
            f.write(decoder)
        # Programs a browser hands a mailto: URL to, which write down that they were started.
        self.started = os.path.join(self.tmp, "started")
        bin_folder = os.path.join(self.tmp, "bin")
        os.makedirs(bin_folder)
        for name in ("xdg-email", "xdg-open"):
            with open(os.path.join(bin_folder, name), "w") as f:
                f.write(f'#!/bin/sh\necho "$0 $*" >> {self.started}\n')
            os.chmod(os.path.join(bin_folder, name), 0o755)
        self.env = dict(os.environ, TMPDIR=self.temp, PATH=bin_folder + ":" + os.environ["PATH"])

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def check(self, level):
        pages = [os.path.join(self.site, name) for name in [*self.EXPECTED, self.CLEAN]]
        process = subprocess.run([BINARY, "check", "--level", level, "--json", *pages], capture_output=True,
                                 timeout=300, env=self.env)
        self.assertEqual(process.returncode, 1, process.stderr)
        found, document = findings_by_page(process.stdout)
        self.assertEqual(document["errors"], [])
        return found

    def test_pressing_reveals_what_no_lower_level_finds(self):
        level5 = self.check("5")
        level6 = self.check("6")
        for name, expected in self.EXPECTED.items():
            with self.subTest(name):
                self.assertEqual(addresses(level5[name]), set())
                self.assertEqual(addresses(level6[name]), expected)
                for finding in level6[name]["findings"]:
                    self.assertEqual((finding["line"], finding["column"], finding["offset"]), (None, None, None))
                    # Our own click link says what it holds against.
                    self.assertEqual("click link" in (finding["note"] or ""), name == "click-link.html", finding)
        with self.subTest(self.CLEAN):
            self.assertEqual(addresses(level6[self.CLEAN]), addresses(level5[self.CLEAN]))
            self.assertEqual({level for _, level in addresses(level6[self.CLEAN])}, {0})
        # Every mailto: hand-off was read, none reached a mail program.
        self.assertFalse(os.path.exists(self.started), "a program was started for a mailto: URL")
        self.assertEqual(clikit.still_running(self.temp), [])
        self.assertEqual(os.listdir(self.temp), [])

    def test_text_output_names_the_page_without_a_place(self):
        page = os.path.join(self.site, "show-address-button.html")
        process = subprocess.run([BINARY, "check", "--level", "6", page], capture_output=True, timeout=300,
                                 env=self.env)
        self.assertEqual(process.returncode, 1, process.stderr)
        self.assertEqual(process.stdout.decode(), page + ": sales@example.org (level 6)\n")


if __name__ == "__main__":
    BINARY, SEALED, CLICKS = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=1)
