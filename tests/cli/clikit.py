"""What the tarnwerk-cli suites share: the binary under test and the fixture folder they are
given on their command line, running the binary, a fixture's path, reading and writing a file,
the processes a run may have left."""

import os
import subprocess
import time

BINARY = None  # the tarnwerk-cli under test
FIXTURES = None  # tests/cli/fixtures, for the suites that are given it


def run(*arguments, cwd=None, env=None, timeout=120, prefix=(), preexec_fn=None):
    """Exit status, standard output and standard error (bytes) of one run of the binary; prefix:
    a command the binary runs under (another user, fault injection)."""
    process = subprocess.run([*prefix, BINARY, *arguments], capture_output=True, cwd=cwd, env=env, timeout=timeout,
                             preexec_fn=preexec_fn)
    return process.returncode, process.stdout, process.stderr


def fixture(name):
    return os.path.join(FIXTURES, name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    """data (bytes) as the file at path, its folders made; gives path."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def processes_mentioning(text):
    """Each running process whose command line holds text, as "pid command line"."""
    found = []
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ")
        except OSError:
            continue
        if text.encode() in line:
            found.append(f"{name} {line[:120]!r}")
    return found


def still_running(text, seconds=10):
    """processes_mentioning(text) once they have had up to seconds to end: a process group the
    tool killed as it ended takes a moment to be gone on a loaded machine."""
    end = time.monotonic() + seconds
    while True:
        found = processes_mentioning(text)
        if not found or time.monotonic() >= end:
            return found
        time.sleep(0.05)
