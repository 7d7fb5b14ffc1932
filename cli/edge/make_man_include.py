#!/usr/bin/env python3
"""The sections of tarnwerk-cli.1 that help2man cannot take from `tarnwerk-cli --help` alone: each
command's own help (options, and protect's recipes for site generators) and the exit status, as a
help2man include file.

Usage: make_man_include.py <tarnwerk-cli> <output.h2m>"""

import subprocess
import sys

COMMANDS = ["encode", "check", "protect"]


def roff(text):
    """Plain text as roff that prints it as it is: backslashes escaped, no line read as a request."""
    lines = []
    for line in text.rstrip("\n").split("\n"):
        line = line.replace("\\", "\\e")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def main():
    binary, output = sys.argv[1], sys.argv[2]
    parts = ["[COMMANDS]"]
    for command in COMMANDS:
        help_text = subprocess.run([binary, command, "--help"], capture_output=True, text=True, check=True).stdout
        parts += [f".SS {command}", ".nf", roff(help_text), ".fi"]
    parts += [
        "[EXIT STATUS]",
        ".TP\n0\nNothing found (check), nothing to change (protect \\-\\-dry\\-run), or done.",
        ".TP\n1\ncheck found an address, or protect \\-\\-dry\\-run would change a file.",
        ".TP\n2\nA usage error, or a file that could not be read or written (named with line and column).",
    ]
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
