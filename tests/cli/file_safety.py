#!/usr/bin/env python3
"""tarnwerk-cli against the file system as a hostile user or a busy build job meets it: colliding
outputs, owners and ACLs, links, pages changed during a run, signals, things that are not files,
odd names. Every page is a few bytes written into a fresh temporary folder. Cases about another
user run the binary as `nobody` (setpriv) and need root; strace holds the program at a chosen
system call so that a page can be changed, or the program killed, at a known moment.
Usage: file_safety.py <tarnwerk-cli>"""

import json
import os
import pwd
import grp
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import clikit
from clikit import read

PAGE = b'<!DOCTYPE html><meta charset="utf-8"><p>Mail: <a href="mailto:info@example.com">info@example.com</a></p>\n'
PROTECTED_MARK = b"&#105;&#110;&#102;&#111;&#64;"  # "info@" as protect writes it
IS_ROOT = os.geteuid() == 0
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def run(*arguments, cwd=None, user=None, timeout=60):
    return clikit.run(*arguments, cwd=cwd, timeout=timeout, prefix=AS_NOBODY if user == "nobody" else ())


def write(path, data=PAGE):
    return clikit.write(path, data)


def leftovers(root):
    """The program's temporary files and folders (a page of the user's is named .html)."""
    return [os.path.join(base, name) for base, folders, names in os.walk(root)
            for name in names + folders if "tarnwerk" in name and not name.endswith(".html")]


def xattrs_and_acl(path):
    """What getfacl and getfattr say about a file, its name left out."""
    acl = subprocess.run(["getfacl", "--omit-header", "--absolute-names", path], capture_output=True, check=True)
    attrs = subprocess.run(["getfattr", "--absolute-names", "-d", "-m", "^user\\.", path], capture_output=True,
                           check=True)
    return acl.stdout, b"\n".join(l for l in attrs.stdout.splitlines() if not l.startswith(b"# file:"))


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="file-safety-")
        os.chmod(self.folder, 0o755)  # nobody walks into it

    def tearDown(self):
        for base, folders, _ in os.walk(self.folder):
            for name in folders:
                os.chmod(os.path.join(base, name), 0o755, follow_symlinks=False) if not os.path.islink(
                    os.path.join(base, name)) else None
        shutil.rmtree(self.folder)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def needs_root(self):
        if not IS_ROOT:
            self.skipTest("runs the program as another user: needs root")


class TwoInputsOneOutput(Folder):
    def test_collisions_are_refused_before_anything_is_written(self):
        cases = [
            ("two files of one name", ["a/index.html", "b/index.html"], ["a/index.html", "b/index.html"]),
            ("two folders holding the same page", ["a", "b"], ["a/index.html", "b/index.html"]),
            ("a file and a folder's page", ["a/index.html", "b"], ["a/index.html", "b/index.html"]),
        ]
        for name, arguments, named in cases:
            with self.subTest(name):
                shutil.rmtree(self.path("o"), ignore_errors=True)
                write(self.path("a", "index.html"), PAGE.replace(b"info@", b"first@"))
                write(self.path("b", "index.html"), PAGE.replace(b"info@", b"second@"))
                write(self.path("b", "other.html"))
                code, out, err = run("protect", "--out", "o", *arguments, cwd=self.folder)
                self.assertEqual(code, 2, err)
                for page in named:
                    self.assertIn(page.encode(), err)
                self.assertFalse(os.path.exists(self.path("o")) and os.listdir(self.path("o")),
                                 f"nothing written: {os.listdir(self.path('o')) if os.path.exists(self.path('o')) else ''}")
                self.assertEqual(out, b"")


class Metadata(Folder):
    def test_in_place_keeps_owner_group_mode_acl_and_xattrs(self):
        self.needs_root()
        nobody, nogroup = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
        cases = [
            ("a 0640 page of nobody:nogroup", 0o640, (nobody, nogroup), None, None),
            ("setuid and setgid bits of a page whose owner is kept", 0o6755, (nobody, nogroup), None, None),
            ("an ACL with a mask narrower than the group bits", 0o660, (0, 0), "u:nobody:rw-,m::r--", None),
            ("a user extended attribute", 0o644, (0, 0), None, ("user.origin", "generator")),
        ]
        for name, mode, (uid, gid), acl, xattr in cases:
            with self.subTest(name):
                page = write(self.path(name.replace(" ", "-") + ".html"))
                os.chown(page, uid, gid)
                os.chmod(page, mode)
                if acl:
                    subprocess.run(["setfacl", "-m", acl, page], check=True)
                if xattr:
                    subprocess.run(["setfattr", "-n", xattr[0], "-v", xattr[1], page], check=True)
                before = os.stat(page)
                extra = xattrs_and_acl(page)
                code, _, err = run("protect", "--in-place", page)
                self.assertEqual(code, 0, err)
                self.assertIn(PROTECTED_MARK, read(page))
                after = os.stat(page)
                self.assertEqual((after.st_uid, after.st_gid, oct(after.st_mode)),
                                 (before.st_uid, before.st_gid, oct(before.st_mode)))
                self.assertEqual(xattrs_and_acl(page), extra)

    def test_a_users_own_setuid_and_setgid_files_keep_their_bits_when_the_user_protects_them(self):
        self.needs_root()  # makes the files nobody's; the run is nobody's
        nobody, nogroup = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
        os.chmod(self.folder, 0o777)
        files = {"site/page.html": 0o6755, "site/run.cgi": 0o4755}
        write(self.path("site", "run.cgi"), b"#!/bin/sh\necho hi\n")
        write(self.path("site", "page.html"))
        for path in (self.path("site"), *(self.path(name) for name in files)):
            os.chown(path, nobody, nogroup)
        for name, mode in files.items():
            os.chmod(self.path(name), mode)  # after the owner, whose change clears the bits
        # A write by a user who may not set the bits clears them: the mode is set after the bytes.
        for how, arguments, written in (("--out", ["--out", "out", "site"], "out"),
                                        ("--in-place", ["--in-place", "site"], "site")):
            code, _, err = run("protect", *arguments, cwd=self.folder, user="nobody")
            self.assertEqual(code, 0, err)
            for name, mode in files.items():
                with self.subTest(how=how, file=name):
                    copy = self.path(written, os.path.basename(name))
                    self.assertEqual(oct(stat.S_IMODE(os.stat(copy).st_mode)), oct(mode))
            self.assertIn(PROTECTED_MARK, read(self.path(written, "page.html")))

    def test_a_page_whose_owner_cannot_be_kept_is_left_alone_with_a_message(self):
        self.needs_root()
        # nobody may replace files in a folder it can write, but cannot give the new file root's owner.
        os.makedirs(self.path("shared"))
        os.chmod(self.path("shared"), 0o777)
        for name, mode in (("plain.html", 0o666), ("setuid.html", 0o4777)):
            with self.subTest(name):
                page = write(self.path("shared", name))
                os.chmod(page, mode)
                code, _, err = run("protect", "--in-place", page, user="nobody")
                self.assertEqual(code, 2, err)
                self.assertIn(name.encode(), err)
                after = os.stat(page)
                self.assertEqual((after.st_uid, stat.S_IMODE(after.st_mode), read(page)), (0, mode, PAGE))
                self.assertEqual(leftovers(self.folder), [])


class Links(Folder):
    def test_a_symlinked_page_is_written_through_to_its_target(self):
        target = write(self.path("real", "page.html"))
        for name, link, argument in (("given as the argument", "link.html", "link.html"),
                                     ("met in a walked folder", "site/link.html", "site")):
            with self.subTest(name):
                write(target)
                os.makedirs(self.path("site"), exist_ok=True)
                if os.path.lexists(self.path(link)):
                    os.unlink(self.path(link))
                os.symlink(target, self.path(link))
                code, _, err = run("protect", "--in-place", argument, cwd=self.folder)
                self.assertEqual(code, 0, err)
                self.assertTrue(os.path.islink(self.path(link)), "the link is still a link")
                self.assertIn(PROTECTED_MARK, read(target))

    def test_a_hard_linked_page_is_never_split(self):
        first = write(self.path("site", "a.html"))
        os.link(first, self.path("site", "b.html"))
        code, _, err = run("protect", "--in-place", "site", cwd=self.folder)
        one, other = os.stat(first), os.stat(self.path("site", "b.html"))
        self.assertEqual(one.st_ino, other.st_ino, "both names are still one file")
        if read(first) == PAGE:
            self.assertEqual(code, 2)
            self.assertIn(b"a.html", err)
            self.assertIn(b"link", err)
        else:
            self.assertEqual(code, 0, err)
            self.assertIn(PROTECTED_MARK, read(first))


def held_at_fsync(arguments, cwd, microseconds=3000000, calls="fsync,fdatasync"):
    """Starts the program under strace, each fsync held for a while after it returns: the moment
    between writing a replacement and putting it in place (calls: other system calls to hold)."""
    # A sanitized build's leak check cannot run under ptrace, and would fail the run at its end.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return subprocess.Popen(["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"trace={calls}",
                             "-e", f"inject={calls}:delay_exit={microseconds}", clikit.BINARY, *arguments],
                            cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            bufsize=0)  # unbuffered: a first readline takes no more than its line


def traced(process):
    """The program that strace runs (signals sent to strace itself are not passed on)."""
    while True:
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[1]) == process.pid:  # its parent
                return int(entry)
        if process.poll() is not None:
            raise AssertionError(f"the program ended at once: {process.communicate()}")
        time.sleep(0.01)


def wait_for_leftover(folder, process):
    while not leftovers(folder):
        if process.poll() is not None:
            raise AssertionError(f"the program ended before writing: {process.communicate()}")
        time.sleep(0.01)


class ChangedWhileWeWorked(Folder):
    def test_a_page_changed_or_deleted_during_the_run_is_left_as_it_now_is(self):
        def append(page):
            with open(page, "ab") as f:
                f.write(b"<p>added by someone else</p>\n")

        cases = [
            ("text appended", append, PAGE + b"<p>added by someone else</p>\n", b"changed"),
            ("deleted", os.unlink, None, b"removed"),
            ("replaced by another file", lambda page: (os.unlink(page), write(page, b"<p>new</p>\n")), b"<p>new</p>\n",
             b"changed"),
        ]
        for name, change, expected, said in cases:
            with self.subTest(name):
                page = write(self.path("site", "page.html"))
                process = held_at_fsync(["protect", "--in-place", "page.html"], self.path("site"))
                wait_for_leftover(self.path("site"), process)
                change(page)
                out, err = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 2, err)
                self.assertIn(b"page.html", err)
                self.assertIn(said, err)
                self.assertEqual(read(page) if os.path.exists(page) else None, expected)
                self.assertEqual(leftovers(self.folder), [])


class OutputAndInput(Folder):
    def test_out_equal_to_an_input_is_refused(self):
        for name, arguments in (("the folder itself", ["--out", "same", "same"]),
                                ("the same folder by another name", ["--out", "./same/", "same"]),
                                ("a page's own folder", ["--out", "same", "same/page.html"])):
            with self.subTest(name):
                page = write(self.path("same", "page.html"))
                os.chmod(page, 0o600)
                os.utime(page, ns=(10**18, 10**18))
                code, _, err = run("protect", *arguments, cwd=self.folder)
                self.assertEqual(code, 2, err)
                self.assertIn(b"same", err)
                self.assertEqual((read(page), stat.S_IMODE(os.stat(page).st_mode), os.stat(page).st_mtime_ns),
                                 (PAGE, 0o600, 10**18))

    def test_the_output_folder_inside_an_input_is_never_walked(self):
        write(self.path("inside", "page.html"))
        for _ in range(2):
            code, _, err = run("protect", "--out", "inside/out", "inside", cwd=self.folder)
            self.assertEqual(code, 0, err)
        self.assertEqual(sorted(os.listdir(self.path("inside", "out"))), ["page.html"])

    def test_pages_left_alone_are_copied_unchanged_into_out(self):
        utf16 = "\ufeff<p>Mail: info@example.com</p>\n".encode("utf-16-le")
        shift_jis = b'<meta charset="shift_jis"><p>\x83\x81\x81[\x83\x8b: info@example.com</p>\n'
        write(self.path("site", "utf16.html"), utf16)
        write(self.path("site", "sjis.html"), shift_jis)
        write(self.path("site", "fine.html"))
        code, _, err = run("protect", "--out", "out", "site", cwd=self.folder)
        self.assertEqual(code, 2, err)
        self.assertEqual(read(self.path("out", "utf16.html")), utf16)
        self.assertEqual(read(self.path("out", "sjis.html")), shift_jis)
        self.assertIn(PROTECTED_MARK, read(self.path("out", "fine.html")))
        for name in (b"utf16.html", b"sjis.html"):
            line = next((l for l in err.splitlines() if name in l), b"")
            self.assertIn(b"copied unchanged", line, err)


class WholeOutputTree(Folder):
    def test_out_writes_every_file_of_the_site_with_its_mode_and_links(self):
        picture = bytes(range(256)) * 40
        write(self.path("site", "index.html"))
        write(self.path("site", "img", "photo.png"), picture)
        write(self.path("site", "fonts", "face.woff2"), b"wOF2" + picture)
        write(self.path("site", "data.bin"), b"binary\0with an address info@example.com\n")  # binary by content
        write(self.path("site", "sub", "plain.html"), b"<p>nothing to protect</p>\n")
        write(self.path("site", "run.sh"), b"#!/bin/sh\necho hi\n")
        os.chmod(self.path("site", "sub", "plain.html"), 0o640)
        os.chmod(self.path("site", "run.sh"), 0o755)
        os.symlink("../index.html", self.path("site", "sub", "link.html"))
        os.symlink("img", self.path("site", "pictures"))
        os.symlink("nowhere.html", self.path("site", "dangling.html"))
        os.symlink("..", self.path("site", "sub", "top"))  # back to the site's own folder
        code, _, err = run("protect", "--out", "out", "site", cwd=self.folder)
        self.assertEqual(code, 0, err)
        self.assertIn(PROTECTED_MARK, read(self.path("out", "index.html")))
        for name, data, mode in (("img/photo.png", picture, 0o644), ("fonts/face.woff2", b"wOF2" + picture, 0o644),
                                 ("data.bin", read(self.path("site", "data.bin")), 0o644),
                                 ("sub/plain.html", b"<p>nothing to protect</p>\n", 0o640),
                                 ("run.sh", b"#!/bin/sh\necho hi\n", 0o755)):
            with self.subTest(name):
                copy, original = self.path("out", name), self.path("site", name)
                self.assertEqual(read(copy), data)
                self.assertEqual(stat.S_IMODE(os.lstat(copy).st_mode), mode)
                self.assertNotEqual(os.stat(copy).st_ino, os.stat(original).st_ino, "a copy, never a hard link")
                self.assertEqual(os.stat(copy).st_mtime_ns, os.stat(original).st_mtime_ns)
        for name, target in (("sub/link.html", "../index.html"), ("pictures", "img"),
                             ("dangling.html", "nowhere.html"), ("sub/top", "..")):
            with self.subTest(name):
                self.assertTrue(os.path.islink(self.path("out", name)), "a link stays a link")
                self.assertEqual(os.readlink(self.path("out", name)), target)
        # A second run into the tree it made changes nothing in it, dates included.
        before = {os.path.join(b, n): os.lstat(os.path.join(b, n)).st_mtime_ns
                  for b, _, names in os.walk(self.path("out")) for n in names}
        code, _, err = run("protect", "--out", "out", "site", cwd=self.folder)
        self.assertEqual(code, 0, err)
        after = {os.path.join(b, n): os.lstat(os.path.join(b, n)).st_mtime_ns
                 for b, _, names in os.walk(self.path("out")) for n in names}
        self.assertEqual(before, after)
        self.assertEqual(leftovers(self.folder), [])

    def test_out_names_what_it_cannot_carry_over(self):
        write(self.path("site", "index.html"))
        os.mkfifo(self.path("site", "pipe.html"))
        code, _, err = run("protect", "--out", "out", "site", cwd=self.folder)
        self.assertEqual(code, 2, err)
        self.assertIn(b"site/pipe.html: not a regular file or folder (a FIFO), not copied", err)
        self.assertIn(PROTECTED_MARK, read(self.path("out", "index.html")), "the rest is written")

    def test_a_full_disk_makes_no_output_folder_and_replaces_no_page_by_a_shorter_one(self):
        self.needs_root()  # mounts a small file system that fills up
        disk = self.path("disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest(f"cannot mount a small file system here: {mounted.stderr.decode().strip()}")
        try:
            for n in range(40):
                write(self.path("site", f"page{n:02d}.html"), PAGE + b"<p>" + b"x" * 4000 + b"</p>\n")
            code, _, err = run("protect", "--out", "disk/out", "site", cwd=self.folder)
            self.assertEqual(code, 2, err)
            self.assertIn(b"No space left on device", err)
            self.assertIn(b"the output folder was not made", err)
            self.assertEqual(os.listdir(disk), [], "no output folder, no temporary one")
            # Into an output folder that exists: what fits is put in place, whole; no page gets shorter.
            os.mkdir(self.path("disk", "out"))
            for n in range(6):
                write(self.path("disk", "out", f"page{n:02d}.html"), b"<p>the published page</p>\n")
            code, _, err = run("protect", "--out", "disk/out", "site", cwd=self.folder)
            self.assertEqual(code, 2, err)
            self.assertGreaterEqual(len(os.listdir(self.path("disk", "out"))), 6, "no page of it removed")
            for name in os.listdir(self.path("disk", "out")):
                with self.subTest(name):
                    data = read(self.path("disk", "out", name))
                    self.assertTrue(data == b"<p>the published page</p>\n" or PROTECTED_MARK in data and
                                    data.endswith(b"x" * 4000 + b"</p>\n"), (name, len(data)))
            self.assertEqual(leftovers(self.folder), [])
        finally:
            subprocess.run(["umount", disk], check=True)

    def test_an_interrupted_run_makes_no_output_folder(self):
        for n in range(200):
            write(self.path("site", f"p{n // 50}", f"page{n:03d}.html"))
        # Every page's write-out held a little, so that the run lasts long enough to be stopped.
        process = held_at_fsync(["protect", "--out", "out", "--jobs", "2", "site"], self.folder, 20000,
                                calls="fchmod")
        self.assertTrue(process.stdout.readline(), "a first page written")
        os.kill(traced(process), signal.SIGINT)
        _, err = process.communicate(timeout=60)
        self.assertNotEqual(process.returncode, 0)
        self.assertFalse(os.path.exists(self.path("out")), err)
        self.assertIn(b"the output folder was not made", err)
        self.assertEqual(leftovers(self.folder), [])


class Signals(Folder):
    PAGES = 400

    def site(self):
        for n in range(self.PAGES):
            write(self.path("site", f"p{n // 100:02d}", f"page{n:04d}.html"))

    def test_interrupted_in_place_leaves_no_temporary_file_and_reports_every_page_written(self):
        for name, number in (("SIGINT", signal.SIGINT), ("SIGTERM", signal.SIGTERM)):
            with self.subTest(name):
                shutil.rmtree(self.path("site"), ignore_errors=True)
                self.site()
                # Every fsync held a little, so that the run lasts long enough to be stopped.
                process = held_at_fsync(["protect", "--in-place", "--jobs", "4", "site"], self.folder, 20000)
                first = process.stdout.readline()
                self.assertTrue(first, "a first page written")
                os.kill(traced(process), number)
                rest, err = process.communicate(timeout=60)
                self.assertNotEqual(process.returncode, 0)
                reported = [line.split(b":")[0].decode() for line in (first + rest).splitlines()]
                changed = sorted(os.path.relpath(os.path.join(base, n), self.folder)
                                 for base, _, names in os.walk(self.path("site")) for n in names
                                 if read(os.path.join(base, n)) != PAGE)
                self.assertEqual(reported, changed, f"every page written is reported, in order; {err}")
                self.assertLess(len(changed), self.PAGES, "the run was stopped")
                self.assertEqual(leftovers(self.folder), [])

    def test_a_later_run_removes_what_a_killed_run_left(self):
        write(self.path("site", "page.html"))
        mine = write(self.path("site", ".tarnwerk-notes.html"))  # the user's, named much like ours
        process = held_at_fsync(["protect", "--in-place", "site"], self.folder)
        wait_for_leftover(self.path("site"), process)
        os.kill(traced(process), signal.SIGKILL)
        process.communicate(timeout=60)
        self.assertNotEqual(leftovers(self.folder), [], "the killed run left a temporary file")
        code, _, err = run("protect", "--in-place", "site", cwd=self.folder)
        self.assertEqual(code, 0, err)
        self.assertEqual(leftovers(self.folder), [])
        self.assertIn(PROTECTED_MARK, read(self.path("site", "page.html")))
        self.assertIn(PROTECTED_MARK, read(mine), "a page, not a leftover")


class NotAFile(Folder):
    def test_anything_but_a_regular_file_or_folder_is_refused(self):
        os.mkfifo(self.path("fifo.html"))
        for name, path in (("a FIFO", self.path("fifo.html")), ("a device", "/dev/zero")):
            for command in (["check"], ["protect", "--dry-run"]):
                with self.subTest(name, command=command[0]):
                    code, _, err = run(*command, path, timeout=20)
                    self.assertEqual(code, 2, err)
                    self.assertIn(path.encode(), err)
                    self.assertIn(b"not a regular file", err)


class Walk(Folder):
    def test_symlinked_subfolders_are_walked_once_and_loops_end(self):
        write(self.path("real", "post.html"))
        write(self.path("site", "index.html"), b"<p>nothing here</p>\n")
        os.symlink("../real", self.path("site", "blog"))
        os.symlink("..", self.path("site", "up"))  # a loop back to the site's parent
        os.symlink(".", self.path("real", "self"))  # and one to itself
        code, out, err = run("check", "site", cwd=self.folder)
        self.assertEqual(code, 1, err)
        found = {line.split(b":")[0] for line in out.splitlines()}
        self.assertEqual(found, {b"site/blog/post.html"}, out)
        self.assertEqual(len(out.splitlines()), 2, "the page's two addresses, once each")

    def test_an_unreadable_subfolder_is_named_and_the_walk_goes_on(self):
        self.needs_root()
        write(self.path("site", "a.html"))
        write(self.path("site", "private", "secret.html"))
        write(self.path("site", "z.html"))
        os.chmod(self.path("site", "private"), 0o700)
        for as_json in (False, True):
            with self.subTest(json=as_json):
                code, out, err = run("check", *(["--json"] if as_json else []), "site", cwd=self.folder, user="nobody")
                self.assertEqual(code, 2, err)
                self.assertIn(b"site/private", err)
                if as_json:
                    document = json.loads(out)
                    self.assertEqual([f["path"] for f in document["files"]], ["site/a.html", "site/z.html"])
                    self.assertEqual(len(document["errors"]), document["summary"]["errors"])
                    self.assertTrue(any("site/private" in e for e in document["errors"]), document["errors"])
                else:
                    self.assertEqual(sorted({l.split(b":")[0] for l in out.splitlines()}), [b"site/a.html", b"site/z.html"])


class Messages(Folder):
    def test_clear_one_line_messages(self):
        os.symlink("loop.html", self.path("loop.html"))
        write(self.path("-dash.html"))
        write(self.path("page.html"))
        cases = [
            ("no jobs", ["check", "--jobs", "0", "page.html"], b"--jobs"),
            ("a name that looks like an option", ["check", "-dash.html"], b"--"),
            ("a symlink loop", ["check", "loop.html"], b"symbolic link loop"),
        ]
        for name, arguments, said in cases:
            with self.subTest(name):
                code, out, err = run(*arguments, cwd=self.folder)
                self.assertEqual(code, 2, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertLess(len(err), 200, err)
                self.assertIn(said, err)
        code, out, _ = run("check", "--", "-dash.html", cwd=self.folder)
        self.assertEqual((code, out.split(b":")[0]), (1, b"-dash.html"))

    def test_names_of_up_to_255_bytes(self):
        for length in (239, 255):
            with self.subTest(length=length):
                name = "n" * (length - 5) + ".html"
                page = write(self.path("long", name))
                code, _, err = run("protect", "--in-place", page)
                self.assertEqual(code, 0, err)
                self.assertIn(PROTECTED_MARK, read(page))
                code, _, err = run("protect", "--out", self.path("long-out"), page)
                self.assertEqual(code, 0, err)
                self.assertIn(PROTECTED_MARK, read(self.path("long-out", name)))

    def test_a_newline_in_a_name_is_quoted_in_lines_and_diff_headers(self):
        write(self.path("site", "a\nb.html"))
        code, out, _ = run("check", "site", cwd=self.folder)
        self.assertEqual((code, out.count(b"\n")), (1, 2), out)  # one line per finding
        self.assertTrue(out.startswith(b'"site/a\\nb.html":1:'), out)
        code, diff, _ = run("protect", "--dry-run", "site", cwd=self.folder)
        self.assertEqual(code, 1)
        self.assertIn(b'--- "a/site/a\\nb.html"\n+++ "b/site/a\\nb.html"\n', diff)
        applied = subprocess.run(["patch", "-s", "-p1"], input=diff, cwd=self.folder, capture_output=True)
        self.assertEqual(applied.returncode, 0, applied)
        self.assertIn(PROTECTED_MARK, read(self.path("site", "a\nb.html")))

    def test_a_newline_in_a_name_is_quoted_where_protect_leaves_an_address_alone(self):
        # Rewrites that would push the charset declaration past byte 1024 are left out, one line each.
        near = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "charset-declaration-near-1024.html")
        write(self.path("site", "c\nd.html"), read(near))
        code, _, err = run("protect", "--dry-run", "site", cwd=self.folder)
        self.assertEqual(code, 1, err)
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        for line in lines:
            self.assertTrue(line.startswith(b'"site/c\\nd.html":3:'), err)
            self.assertIn(b" left alone: would move the charset declaration past byte 1024", line)

    def test_the_dry_run_diff_applies_with_patch(self):
        cases = [
            ("no final newline", b"<p>info@example.com</p>"),
            ("a lone CR at the end", b"<p>x</p>\r\r<p>info@example.com</p>\r"),
            ("lone CRs between lines", b"<p>x</p>\r<p>info@example.com</p>\r<p>y</p>"),
            ("CRLF lines", b"<p>x</p>\r\n<p>info@example.com</p>\r\n"),
            ("the address on the last of many lines", b"<p>x</p>\n" * 9 + b"<p>info@example.com</p>"),
        ]
        for name, page in cases:
            with self.subTest(name):
                shutil.rmtree(self.path("p"), ignore_errors=True)
                write(self.path("p", "page.html"), page)
                code, _, err = run("protect", "--out", "o", "p/page.html", cwd=self.folder)
                self.assertEqual(code, 0, err)
                code, diff, err = run("protect", "--dry-run", "p/page.html", cwd=self.folder)
                self.assertEqual(code, 1, err)
                applied = subprocess.run(["patch", "-s", "-p1"], input=diff, cwd=self.folder, capture_output=True)
                self.assertEqual(applied.returncode, 0, (applied, diff))
                self.assertEqual(read(self.path("p", "page.html")), read(self.path("o", "page.html")), diff)

    def test_json_gives_a_name_that_is_not_utf8_losslessly(self):
        name = b"caf\xe9 \xff.html"
        write(os.path.join(self.path("site").encode(), name))
        for command in (["check", "--json"], ["protect", "--dry-run", "--json"], ["protect", "--json", "--out", "out"]):
            with self.subTest(command[0]):
                code, out, err = run(*command, "site", cwd=self.folder)
                self.assertIn(code, (1, 0), err)
                entry = json.loads(out)["files"][0]
                self.assertTrue(os.path.exists(os.path.join(self.folder.encode(), bytes.fromhex(entry["path_hex"]))))
                self.assertEqual(bytes.fromhex(entry["path_hex"]), b"site/" + name)
                if "written" in entry and entry["written"] is not None:
                    self.assertEqual(bytes.fromhex(entry["written_hex"]), b"out/" + name)

    def test_a_path_longer_than_path_max_is_named_as_an_error(self):
        # Folders 17 deep of 250-byte names: made one below the other, as no path reaches them.
        write(self.path("site", "short.html"))
        folder = os.open(self.path("site"), os.O_RDONLY)
        for depth in range(17):
            name = f"{depth:02d}" + "d" * 248
            os.mkdir(name, dir_fd=folder)
            inner = os.open(name, os.O_RDONLY, dir_fd=folder)
            os.close(folder)
            folder = inner
        page = os.open("deep.html", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
        os.write(page, PAGE)
        os.close(page)
        os.close(folder)
        try:
            for command in (["check"], ["protect", "--in-place"]):
                with self.subTest(command[0]):
                    code, out, err = run(*command, "site", cwd=self.folder)
                    self.assertEqual(code, 2, err)
                    self.assertIn(b"bytes a path may have", err)
                    self.assertIn(b"16" + b"d" * 248, err, "the path is named")
        finally:
            shutil.rmtree(self.path("site"))  # by folder, as tearDown's walk cannot reach so deep

    def test_json_errors_match_the_summary(self):
        write(self.path("site", "page.html"))
        for command in (["check", "--json"], ["protect", "--dry-run", "--json"]):
            with self.subTest(command[0]):
                code, out, err = run(*command, "site", "missing.html", cwd=self.folder)
                self.assertEqual(code, 2, err)
                document = json.loads(out)
                self.assertEqual(len(document["errors"]), document["summary"]["errors"])
                self.assertEqual(len(document["errors"]), 1, document["errors"])
                self.assertIn("missing.html", document["errors"][0])


if __name__ == "__main__":
    clikit.BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=1)
