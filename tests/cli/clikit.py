"""What the tarnwerk-cli suites share: the binary under test and the fixture folder they are
given on their command line, running the binary, a fixture's path, reading and writing a file."""

import os
import subprocess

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
