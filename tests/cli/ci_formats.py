#!/usr/bin/env python3
"""check's forms for CI, run as a CI job runs them: SARIF validated against the SARIF 2.1.0 schema
and held against the JSON output, GitHub Actions' workflow commands with their escaping, the end
column of addresses as written, the JSON and text forms as they were, and the pre-commit hook.
Usage: ci_formats.py <tarnwerk-cli> <fixtures folder> <level5 folder> <sarif-2.1.0 schema> <hooks file>"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema
import yaml

import clikit
from clikit import read, run, write

FIXTURES = LEVEL5 = SCHEMA = HOOKS = None


def findings_of(document):
    """(path, line, column, address, level, left alone) of every finding of a --json document."""
    return sorted((f["path"], x["line"], x["column"], x["address"], x["level"], x["left_alone"] is not None)
                  for f in document["files"] for x in f["findings"])


def results_of(log):
    """The same of every result of a SARIF log."""
    rows = []
    for result in log["runs"][0]["results"]:
        location = result["locations"][0]["physicalLocation"]
        region = location.get("region", {})
        rows.append((location["artifactLocation"]["uri"], region.get("startLine"), region.get("startColumn"),
                     result["properties"]["address"], int(result["ruleId"].rsplit("-", 1)[1]),
                     result["level"] == "note"))
    return sorted(rows)


# One workflow command: ::name key=value,...::data
COMMAND = re.compile(r"^::(error|notice) ([^:]*)::(.*)$")


def commands_of(text):
    rows = []
    for line in text.splitlines():
        match = COMMAND.match(line)
        if match is None:
            raise AssertionError(f"not a workflow command: {line!r}")
        properties = dict(part.split("=", 1) for part in match.group(2).split(","))
        rows.append((match.group(1), properties, match.group(3)))
    return rows


def unescape_property(value):
    return value.replace("%2C", ",").replace("%3A", ":").replace("%0A", "\n").replace("%0D", "\r").replace("%25", "%")


class Sarif(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA, encoding="utf-8") as f:
            cls.validator = jsonschema.Draft4Validator(json.load(f))
        parent = os.path.dirname(FIXTURES)
        cls.name = os.path.basename(FIXTURES)
        cls.code, out, cls.err = run("check", "--level", "4", "--format", "sarif", cls.name, cwd=parent)
        cls.log = json.loads(out)
        _, out, _ = run("check", "--level", "4", "--json", cls.name, cwd=parent)
        cls.json = json.loads(out)

    def test_valid_against_the_schema(self):
        errors = sorted(self.validator.iter_errors(self.log), key=lambda e: list(e.path))
        self.assertEqual([f"{list(e.path)}: {e.message}" for e in errors], [])
        self.assertEqual((self.log["version"], self.code), ("2.1.0", 2))  # the fixtures hold two unreadable pages

    def test_every_finding_a_result_in_its_file_and_place(self):
        self.assertEqual(results_of(self.log), findings_of(self.json))
        self.assertEqual(len(self.log["runs"][0]["results"]), self.json["summary"]["findings"])
        for result in self.log["runs"][0]["results"]:
            location = result["locations"][0]["physicalLocation"]
            self.assertFalse(location["artifactLocation"]["uri"].startswith(("/", "file:")), location)
            region = location["region"]
            self.assertEqual(region["endLine"], region["startLine"], result["message"]["text"])
            self.assertGreater(region["endColumn"], region["startColumn"], result["message"]["text"])

    def test_a_rule_per_level_with_what_to_do(self):
        driver = self.log["runs"][0]["tool"]["driver"]
        _, version, _ = run("--version")
        self.assertEqual((driver["name"], "tarnwerk-cli " + driver["version"]), ("tarnwerk-cli", version.decode().strip()))
        rules = driver["rules"]
        self.assertGreaterEqual(len(rules), 6)
        self.assertEqual([rule["id"] for rule in rules], [f"address-level-{n}" for n in range(len(rules))])
        for rule in rules:
            self.assertRegex(rule["name"], r"^[A-Z][A-Za-z]+$")
            self.assertRegex(rule["help"]["text"], r"protect|click link|Leave it out")
            self.assertTrue(rule["shortDescription"]["text"] and rule["fullDescription"]["text"])
        for result in self.log["runs"][0]["results"]:
            self.assertEqual(rules[result["ruleIndex"]]["id"], result["ruleId"])
            self.assertIn("To do: ", result["message"]["text"])

    def test_errors_are_notifications_of_an_unsuccessful_run(self):
        invocation = self.log["runs"][0]["invocations"][0]
        self.assertFalse(invocation["executionSuccessful"])
        self.assertEqual(invocation["properties"]["ignored"], self.json["summary"]["ignored"])
        self.assertEqual([n["message"]["text"] for n in invocation["toolExecutionNotifications"]],
                         self.json["errors"])

    def test_fingerprints_stable_across_folders_runs_and_moved_lines(self):
        def fingerprints(log):
            return {(r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], r["properties"]["address"],
                     r["ruleId"]): r["partialFingerprints"]["tarnwerkAddress/v1"] for r in log["runs"][0]["results"]}

        mine = [r["partialFingerprints"]["tarnwerkAddress/v1"] for r in self.log["runs"][0]["results"]]
        self.assertEqual(len(set(mine)), len(mine))  # the same address twice in a file: two fingerprints
        elsewhere = tempfile.mkdtemp()
        try:
            copy = os.path.join(elsewhere, self.name)
            shutil.copytree(FIXTURES, copy)
            page = os.path.join(copy, "address-in-script.html")
            write(page, b"\n\n\n" + read(page))  # every address three lines further down
            _, out, _ = run("check", "--level", "4", "--format", "sarif", self.name, cwd=elsewhere)
            moved = json.loads(out)
            self.assertEqual(fingerprints(moved), fingerprints(self.log))
            lines = {r["properties"]["address"]: r["locations"][0]["physicalLocation"]["region"]["startLine"]
                     for r in moved["runs"][0]["results"]
                     if r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].endswith("address-in-script.html")}
            self.assertEqual(lines["office@example.com"], 10)
        finally:
            shutil.rmtree(elsewhere)

    def test_an_address_only_the_browser_shows_has_no_region(self):
        cases = [  # (level, folder, page, address)
            (5, LEVEL5, "address-from-atob.html", "billing@example.com"),
            (6, os.path.join(os.path.dirname(LEVEL5), "level6"), "show-address-button.html", "sales@example.org"),
        ]
        for level, folder, page, address in cases:
            with self.subTest(level=level):
                code, out, err = run("check", "--level", str(level), "--format", "sarif", page, cwd=folder)
                self.assertEqual(code, 1, err)
                log = json.loads(out)
                self.assertEqual(list(self.validator.iter_errors(log)), [])
                [result] = log["runs"][0]["results"]
                self.assertEqual((result["ruleId"], result["properties"]["address"]), (f"address-level-{level}", address))
                self.assertEqual(result["locations"][0]["physicalLocation"],
                                 {"artifactLocation": {"uri": page, "uriBaseId": "%SRCROOT%"}})
                code, out, _ = run("check", "--level", str(level), "--format", "github", page, cwd=folder)
                [(kind, properties, data)] = commands_of(out.decode())
                self.assertEqual((kind, sorted(properties), data.split(" ", 1)[0]), ("error", ["file", "title"], address))


class Columns(unittest.TestCase):
    """Where an address ends as it is written: SARIF's endColumn is the column after it, GitHub's the
    column of its last character."""

    CASES = [
        # (what, page line, the address as written in it, level)
        ("plain", "<p>Mail info@example.org today</p>", "info@example.org", 0),
        ("references", "<p>x &#105;&#110;&#102;&#111;&#64;example.org y</p>",
         "&#105;&#110;&#102;&#111;&#64;example.org", 1),
        ("named reference", "<p>x info&commat;example.org y</p>", "info&commat;example.org", 1),
        ("escape in a mailto: URL", '<p><a href="mailto:info%40example.org">write</a></p>', "info%40example.org", 2),
        ("escape of references", '<p><a href="mailto:info&#37;&#52;&#48;example.org">write</a></p>',
         "info&#37;&#52;&#48;example.org", 2),
        ("split by a tag", "<p>info<span>@</span>example.org</p>", "info<span>@</span>example.org", 3),
        ("code points, not bytes", "<p>Grüße: jürgen@bücher.de</p>", "jürgen@bücher.de", 0),
        ("written out", "<p>Mail info [at] example [dot] org</p>", "info [at] example [dot] org", 3),
    ]

    def test_end_columns(self):
        folder = tempfile.mkdtemp()
        try:
            for what, line, written, level in self.CASES:
                with self.subTest(what):
                    page = write(os.path.join(folder, "page.html"),
                                 ('<!DOCTYPE html><meta charset="utf-8"><title>t</title>\n' + line + "\n").encode())
                    start = line.index(written) + 1
                    code, out, err = run("check", "--level", str(level), "--format", "sarif", page)
                    self.assertEqual(code, 1, err)
                    [result] = json.loads(out)["runs"][0]["results"]
                    region = result["locations"][0]["physicalLocation"]["region"]
                    self.assertEqual((result["ruleId"], region["startLine"], region["startColumn"], region["endColumn"]),
                                     (f"address-level-{level}", 2, start, start + len(written)))
                    self.assertEqual(region["byteLength"], len(written.encode()))
                    _, out, _ = run("check", "--level", str(level), "--format", "github", page)
                    [(_, properties, _)] = commands_of(out.decode())
                    self.assertEqual((properties["line"], properties["col"], properties["endColumn"]),
                                     ("2", str(start), str(start + len(written) - 1)))
        finally:
            shutil.rmtree(folder)


class Github(unittest.TestCase):
    def test_a_line_per_finding_error_or_notice(self):
        parent = os.path.dirname(FIXTURES)
        name = os.path.basename(FIXTURES)
        code, out, err = run("check", "--level", "4", "--format", "github", name, cwd=parent)
        _, document, _ = run("check", "--level", "4", "--json", name, cwd=parent)
        document = json.loads(document)
        self.assertEqual(code, 2)
        commands = commands_of(out.decode())
        findings = [c for c in commands if "file" in c[1]]
        errors = [c for c in commands if "file" not in c[1] and c[0] == "error"]
        [ignored] = [c for c in commands if "file" not in c[1] and c[0] == "notice"]
        self.assertGreater(document["summary"]["ignored"], 0)
        self.assertTrue(ignored[2].startswith(f"{document['summary']['ignored']} addresses left out by "), ignored)
        rows = sorted((unescape_property(p["file"]), int(p["line"]), int(p["col"]), unescape_property(data).split(" ", 1)[0],
                       int(re.search(r"level (\d+)", p["title"]).group(1)), kind == "notice")
                      for kind, p, data in findings)
        self.assertEqual(rows, findings_of(document))
        for kind, properties, _ in findings:
            self.assertGreaterEqual(int(properties["endColumn"]), int(properties["col"]))
            self.assertEqual("left alone" in unescape_property(properties["title"]), kind == "notice")
        self.assertEqual([(k, d) for k, _, d in errors], [("error", e) for e in document["errors"]])

    def test_escaping_of_data_and_properties(self):
        folder = tempfile.mkdtemp()
        try:
            name = "50%,a:b\r\nc.html"
            write(os.path.join(folder, name), b"<p>deal: 50%off@example.org</p>\n")
            code, out, err = run("check", "--format", "github", "--", name, cwd=folder)
            self.assertEqual(code, 1, err)
            [line] = out.decode().splitlines()
            self.assertTrue(line.startswith("::error file=50%25%2Ca%3Ab%0D%0Ac.html,line=1,col=10,endColumn=27,"
                                            "title=Address readable at level 0::50%25off@example.org (level 0"), line)
            code, out, _ = run("check", "--format", "sarif", "--", name, cwd=folder)
            uri = json.loads(out)["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
            self.assertEqual(uri, "50%25%2Ca%3Ab%0D%0Ac.html")
        finally:
            shutil.rmtree(folder)


class Forms(unittest.TestCase):
    def test_json_and_text_stay_as_they_were(self):
        page = os.path.join(FIXTURES, "address-in-script.html")
        self.assertEqual(run("check", "--json", page), run("check", "--format", "json", page))
        self.assertEqual(run("check", page), run("check", "--format", "text", page))
        code, out, err = run("check", "--json", "--format", "sarif", page)
        self.assertEqual((code, out, len(err.splitlines())), (2, b"", 1), err)
        code, out, err = run("check", "--format", "xml", page)
        self.assertEqual((code, out, len(err.splitlines())), (2, b"", 1), err)


class ReportFile(unittest.TestCase):
    """The report as a file: written whole or not at all, an existing one replaced with its mode."""

    def test_a_report_that_cannot_be_written_is_an_error_and_leaves_nothing(self):
        folder = tempfile.mkdtemp()
        try:
            page = os.path.join(FIXTURES, "address-in-script.html")
            missing = os.path.join(folder, "no-such-folder", "report.html")
            code, out, err = run("check", "--json", "--report", missing, page)
            self.assertEqual(code, 2, err)
            self.assertIn(missing.encode(), err)
            self.assertEqual(json.loads(out)["summary"]["errors"], 1)  # the JSON document is still whole
            # A folder, or a file a new one would split from its other name: named, and left as it is.
            twin = write(os.path.join(folder, "twin.html"), b"old")
            os.link(twin, os.path.join(folder, "twin-too.html"))
            for target, why in ((folder, b"report not written: a folder"),
                                (twin, b"report not written: has 2 hard links")):
                code, _, err = run("check", "--report", target, page)
                self.assertEqual(code, 2, err)
                self.assertIn(target.encode() + b": " + why, err)
            self.assertEqual(read(twin), b"old")
            os.remove(twin)
            os.remove(os.path.join(folder, "twin-too.html"))
            os.chmod(folder, 0o500)  # a folder this user cannot write in (root can: then it is written)
            code, _, err = run("check", "--report", os.path.join(folder, "report.html"), page)
            if os.geteuid() != 0:
                self.assertEqual(code, 2, err)
            self.assertEqual([n for n in os.listdir(folder) if n.startswith(".tarnwerk")], [])
        finally:
            os.chmod(folder, 0o700)
            shutil.rmtree(folder)

    def test_an_existing_report_is_replaced_with_its_mode(self):
        folder = tempfile.mkdtemp()
        try:
            report = write(os.path.join(folder, "report.html"), b"old")
            os.chmod(report, 0o640)
            link = os.path.join(folder, "latest.html")
            os.symlink("report.html", link)
            code, _, err = run("check", "--report", link, os.path.join(FIXTURES, "address-in-script.html"))
            self.assertEqual(code, 1, err)
            self.assertTrue(os.path.islink(link))
            self.assertEqual(os.stat(report).st_mode & 0o777, 0o640)
            self.assertTrue(read(report).startswith(b"<!DOCTYPE html>"))
            self.assertEqual(sorted(os.listdir(folder)), ["latest.html", "report.html"])
        finally:
            shutil.rmtree(folder)


class PreCommitHook(unittest.TestCase):
    def test_the_hook_checks_the_site_folder_it_is_given(self):
        with open(HOOKS, encoding="utf-8") as f:
            [hook] = yaml.safe_load(f)
        self.assertEqual((hook["id"], hook["language"], hook["pass_filenames"], hook["always_run"]),
                         ("tarnwerk-check", "system", False, True))
        folder = tempfile.mkdtemp()
        try:
            site = os.path.join(folder, "public")
            write(os.path.join(site, "index.html"), b"<p>info@example.org</p>\n")
            # As pre-commit runs a system hook: the entry's words, then the hook's args, from the repository's top.
            env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(clikit.BINARY)) + os.pathsep + os.environ["PATH"])
            hook_command = hook["entry"].split() + ["public"]
            found = subprocess.run(hook_command, cwd=folder, env=env, capture_output=True)
            self.assertEqual((found.returncode, found.stdout), (1, b"public/index.html:1:4: info@example.org (level 0)\n"))
            self.assertEqual(run("protect", "--in-place", site)[0], 0)
            clean = subprocess.run(hook_command, cwd=folder, env=env, capture_output=True)
            self.assertEqual((clean.returncode, clean.stdout), (0, b""))
        finally:
            shutil.rmtree(folder)


if __name__ == "__main__":
    clikit.BINARY, FIXTURES, LEVEL5, SCHEMA, HOOKS = (os.path.abspath(a) for a in sys.argv[1:6])
    clikit.FIXTURES = FIXTURES
    unittest.main(argv=sys.argv[:1], verbosity=1)
