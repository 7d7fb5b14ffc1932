#!/usr/bin/env python3
"""check --level 5 run as a user runs it, against the pages in tests/cli/level5 as a browser shows
them: the expected addresses of each page are what headless Chromium's own --dump-dom shows of it
after the same virtual time (read with the harvesters' pattern, references and mailto: escapes
decoded), not what the tool says. Also: a page that never settles, no browser, a browser that dies,
Ctrl-C, and --shard's parts against one run.

Usage: level5.py <tarnwerk-cli> <level-5 pages folder> <fixtures folder>"""

import concurrent.futures
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
from chromium import dump_dom, find_chromium  # noqa: E402

import clikit  # noqa: E402

PAGES = None
PATTERN = re.compile(r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}")
# The tool's default virtual time budget: the oracle gives the pages the same.
BUDGET_MS = 3000

# What each page is for: an address that only running the page shows, or none at all.
SHOWN_WHEN_RUN = ["xor-decoded-by-external-script.html", "address-from-char-code-loop.html",
                  "address-from-atob.html", "address-reversed.html", "link-written-by-timer.html"]
CLEAN = ["no-address.html", "address-only-on-trusted-click.html", "text-hidden-by-stylesheet.html"]
FOUND_AT_LEVEL_4 = ["desktop-script-block.html"]


def page(name):
    return os.path.join(PAGES, name)


def run(*arguments, env=None):
    return clikit.run(*arguments, env=env, timeout=300)


def findings_by_page(out):
    document = json.loads(out)
    return {os.path.basename(f["path"]): {(x["address"], x["level"]) for x in f["findings"]}
            for f in document["files"]}, document


def shown_by_browser(dom):
    """The addresses a harvester reads in Chromium's DOM: raw, with references decoded, and in every
    mailto: URL with its %-escapes decoded."""
    text = html.unescape(dom)
    found = set(PATTERN.findall(dom)) | set(PATTERN.findall(text))
    for url in re.findall(r"mailto:[^\"'<>\s]*", text, re.IGNORECASE):
        found |= set(PATTERN.findall(urllib.parse.unquote(url)))
    return found


def browser_under(folder):
    """The pid of the browser process (not a helper: they carry --type=) with its profile under folder."""
    for line in clikit.processes_mentioning("--user-data-dir=" + folder):
        if "--type=" not in line:
            return int(line.split()[0])
    return None


def wait_for(condition, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


class Level5(unittest.TestCase):
    def setUp(self):
        # The tool's browser profiles go under TMPDIR: one of the test's own shows what is left.
        self.tmp = tempfile.mkdtemp(prefix="tarnwerk-level5-")
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def assert_nothing_left(self):
        self.assertEqual(clikit.still_running(self.tmp), [])
        left = [os.path.relpath(os.path.join(base, name), self.tmp)
                for base, folders, files in os.walk(self.tmp) for name in folders + files]
        self.assertEqual(left, [])

    def test_reports_what_the_browser_shows(self):
        names = SHOWN_WHEN_RUN + CLEAN + FOUND_AT_LEVEL_4
        paths = [page(n) for n in names]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            doms = dict(zip(names, pool.map(lambda p: dump_dom(p, virtual_time_budget=BUDGET_MS), paths)))
        code4, out4, err4 = run("check", "--level", "4", "--json", *paths)
        code5, out5, err5 = run("check", "--level", "5", "--json", *paths, env=self.env)
        self.assertEqual((code4, code5), (1, 1), err4 + err5)
        level4, _ = findings_by_page(out4)
        level5, document = findings_by_page(out5)
        self.assertEqual(document["level"], 5)
        self.assertEqual(document["errors"], [])
        for name in names:
            with self.subTest(name):
                shown = shown_by_browser(doms[name])
                static = {address: level for address, level in level4[name]}
                expected = {(a, static.get(a, 5)) for a in shown | set(static)}
                self.assertEqual(level5[name], expected)
                if name in SHOWN_WHEN_RUN:
                    self.assertTrue(shown - set(static), "the page shows no address that only running finds")
                if name in CLEAN:
                    self.assertEqual(shown, set(), "the page is meant to show no address")
                if name in FOUND_AT_LEVEL_4:
                    self.assertTrue(static and set(static.values()) == {4}, static)
        # Level 5 findings have no place in the file: the browser built them.
        for f in document["files"]:
            for x in f["findings"]:
                if x["level"] == 5:
                    self.assertEqual((x["line"], x["column"], x["offset"]), (None, None, None), x)
        self.assert_nothing_left()

    def test_text_output_names_the_page(self):
        code, out, err = run("check", "--level", "5", page("address-from-atob.html"), env=self.env)
        self.assertEqual(code, 1, err)
        self.assertEqual(out.decode(), page("address-from-atob.html") + ": billing@example.com (level 5)\n")

    def test_a_page_that_never_settles_is_its_own_error(self):
        code, out, err = run("check", "--level", "5", "--json", "--page-timeout", "2", page("never-settles.html"),
                             page("address-reversed.html"), env=self.env)
        self.assertEqual(code, 2, err)
        found, document = findings_by_page(out)
        self.assertEqual(len(document["errors"]), 1, document["errors"])
        self.assertIn("never-settles.html", document["errors"][0])
        self.assertIn("did not settle within 2 s", document["errors"][0])
        self.assertIn(b"never-settles.html", err)
        # The run went on to the next page.
        self.assertEqual(found["address-reversed.html"], {("support@example.com", 5)})
        self.assert_nothing_left()

    def test_no_browser_exits_2_naming_what_was_looked_for(self):
        empty = tempfile.mkdtemp(dir=self.tmp)
        cases = [
            ("nothing on the PATH", [], dict(self.env, PATH=empty),
             [b"chromium, chromium-browser, google-chrome", b"--browser"]),
            ("a browser that is not there", ["--browser", "/nonexistent/chromium"], self.env,
             [b"--browser /nonexistent/chromium"]),
        ]
        for name, extra, env, said in cases:
            with self.subTest(name):
                code, out, err = run("check", "--level", "5", *extra, page("no-address.html"), env=env)
                self.assertEqual((code, out), (2, b""), err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                for words in said:
                    self.assertIn(words, err)
        # Levels below 5 need no browser.
        code, _, err = run("check", "--level", "4", page("no-address.html"), env=dict(self.env, PATH=empty))
        self.assertEqual(code, 0, err)

    def test_a_browser_that_dies_is_started_again_and_its_page_reported(self):
        process = subprocess.Popen([clikit.BINARY, "check", "--level", "5", "--json", "--jobs", "1", "--page-timeout", "120",
                                    page("never-settles.html"), page("address-reversed.html")],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
        browser = wait_for(lambda: browser_under(self.tmp))
        self.assertIsNotNone(browser, "no browser started")
        time.sleep(1)  # let it take the page that keeps it busy
        os.kill(browser, signal.SIGKILL)
        out, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 2, err)
        found, document = findings_by_page(out)
        self.assertEqual(len(document["errors"]), 1, document["errors"])
        self.assertIn("never-settles.html", document["errors"][0])
        self.assertIn("the browser died while it held this page; it was started again", document["errors"][0])
        self.assertEqual(found["address-reversed.html"], {("support@example.com", 5)})
        self.assert_nothing_left()

    def test_ctrl_c_leaves_nothing_running(self):
        for sent in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal.Signals(sent).name):
                process = subprocess.Popen([clikit.BINARY, "check", "--level", "5", "--page-timeout", "120",
                                            page("never-settles.html")],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
                self.assertIsNotNone(wait_for(lambda: browser_under(self.tmp)), "no browser started")
                time.sleep(0.5)
                process.send_signal(sent)
                process.communicate(timeout=60)
                self.assertEqual(process.returncode, -sent)
                self.assert_nothing_left()


class Shards(unittest.TestCase):
    """The N parts of a run together report exactly what one run reports, merged as the README says."""

    def merge(self, outputs):
        merged = subprocess.run(["jq", "-s", MERGE], input=b"".join(outputs), capture_output=True, check=True)
        return json.loads(merged.stdout)

    def test_the_parts_together_are_one_run(self):
        tmp = tempfile.mkdtemp(prefix="tarnwerk-shards-")
        self.addCleanup(shutil.rmtree, tmp, True)
        env = dict(os.environ, TMPDIR=tmp)
        for level, folder, extra in (("4", clikit.FIXTURES, []), ("5", PAGES, ["--page-timeout", "2"])):
            _, whole, _ = run("check", "--level", level, "--json", *extra, folder, env=env)
            whole = json.loads(whole)
            for parts in (2, 3):
                with self.subTest(level=level, parts=parts):
                    outputs = [run("check", "--level", level, "--json", "--shard", f"{k}/{parts}", *extra, folder,
                                   env=env)[1] for k in range(1, parts + 1)]
                    counts = [len(json.loads(o)["files"]) + len(json.loads(o)["errors"]) for o in outputs]
                    self.assertTrue(all(counts), f"a part without pages: {counts}")
                    merged = self.merge(outputs)
                    self.assertEqual(merged["files"], whole["files"])
                    self.assertEqual(sorted(merged["errors"]), sorted(whole["errors"]))
                    self.assertEqual(merged["summary"], whole["summary"])


# The README's merge of the parts' JSON documents: every file in path order, every error, the
# summaries added up.
MERGE = ('{command: .[0].command, level: .[0].level, files: (map(.files[]) | sort_by(.path)), '
         'errors: map(.errors[]), summary: (map(.summary) | reduce .[] as $s ({}; '
         'reduce ($s | keys[]) as $k (.; .[$k] += $s[$k])))}')


if __name__ == "__main__":
    clikit.BINARY, PAGES, clikit.FIXTURES = sys.argv[1], sys.argv[2], sys.argv[3]
    find_chromium()
    unittest.main(argv=sys.argv[:1], verbosity=1)
