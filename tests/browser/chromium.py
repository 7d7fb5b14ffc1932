"""Headless Chromium as the tests' web browser: load a page, give back its DOM after the scripts ran.

    from chromium import find_chromium, dump_dom
    dom = dump_dom("/tmp/page.html")   # the serialised document, as a str

Chromium comes from Debian's `chromium` package (scripts/setup installs it); TARNWERK_CHROMIUM names
another binary. A missing browser raises ChromiumError: a test that needs the browser fails without
it, it never skips.

Every run starts from a fresh, empty profile in a temporary folder, with the flags the tool gives
its own browser (cli/browser/chromium-flags.txt: no updates, sync, QUIC, first-run pages or crash
reports), so the result depends on the page alone and nothing is left behind. The sandbox is switched off only for root, where Chromium refuses to start
with it.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import urllib.parse
import urllib.request


class ChromiumError(RuntimeError):
    pass


def find_chromium():
    """The Chromium binary: TARNWERK_CHROMIUM if set, else `chromium` on PATH."""
    configured = os.environ.get("TARNWERK_CHROMIUM")
    if configured:
        found = shutil.which(configured)
        if not found:
            raise ChromiumError(f"TARNWERK_CHROMIUM={configured!r} is not an executable program")
        return found
    found = shutil.which("chromium")
    if not found:
        raise ChromiumError("chromium is not on PATH (bash scripts/setup installs Debian's chromium)")
    return found


# The tool's own list of flags (cli/browser/chromium-flags.txt, compiled into tarnwerk-cli), so that
# the tests' browser is started as the tool starts it.
FLAGS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cli", "browser",
                          "chromium-flags.txt")


def tool_flags():
    with open(FLAGS_FILE, encoding="utf-8") as f:
        return [line.strip() for line in f if line.startswith("--")]


def base_arguments(profile):
    arguments = [*tool_flags(), f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    return arguments


def dump_dom(page_path, timeout=60, virtual_time_budget=None):
    """Loads the file page_path and returns the DOM as Chromium serialises it after the page's scripts
    ran (--dump-dom; it is written as UTF-8). With virtual_time_budget (milliseconds) the page's
    timers run on virtual time for that long first. Raises ChromiumError when the browser fails or
    takes longer than timeout seconds."""
    binary = find_chromium()
    url = urllib.parse.urljoin("file:", urllib.request.pathname2url(os.path.abspath(page_path)))
    with tempfile.TemporaryDirectory(prefix="tarnwerk-chromium-") as profile:
        command = [binary, *base_arguments(profile), "--dump-dom", url]
        if virtual_time_budget is not None:
            command.insert(-1, f"--virtual-time-budget={virtual_time_budget}")
        # A session of its own, so that on a timeout the browser's helper processes go with it.
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise ChromiumError(f"chromium did not finish {url} within {timeout} s")
        if process.returncode != 0:
            raise ChromiumError(f"chromium exited with {process.returncode} on {url}:\n"
                                + err.decode("utf-8", "replace")[-2000:])
        if not out.strip():
            raise ChromiumError(f"chromium printed no DOM for {url}:\n" + err.decode("utf-8", "replace")[-2000:])
        return out.decode("utf-8")


if __name__ == "__main__":
    import sys

    if len(sys.argv) != 2:
        sys.exit("usage: chromium.py <page.html>")
    sys.stdout.write(dump_dom(sys.argv[1]))
