#!/usr/bin/env python3
"""Reads the import table of the shipped exe and fails on any DLL that Windows might take from the
exe's own folder.

    check_imports.py <objdump> <tarnwerk.exe>

Windows resolves static imports before the main routine runs, so the search-path hardening there
cannot act on them: for every DLL that is not one of Windows' known DLLs, the folder of the exe is
searched first, and a DLL planted there (a Downloads folder) would be loaded. Allowed are the known
DLLs and comctl32, which comes from the side-by-side store through the manifest. A delay-import
table would be resolved later, by bare name, so there must be none either.
"""

import re
import subprocess
import sys

# HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs, the names that both Windows 7 and
# Windows 10 list (a name that only one of them has would still be searched beside the exe on the
# other). ntdll is always mapped from the system folder.
KNOWN_DLLS = {
    "advapi32", "clbcatq", "comdlg32", "difxapi", "gdi32", "imagehlp", "imm32", "kernel32", "msctf",
    "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost", "setupapi",
    "shell32", "shlwapi", "user32", "wldap32", "ws2_32", "ntdll",
}
ALLOWED = KNOWN_DLLS | {"comctl32"}


def imports(objdump, exe):
    """The DLL names of the import table, and the size of the delay-import directory."""
    out = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    if "The Import Tables" not in out:
        sys.exit(f"FAIL {objdump} -p {exe} printed no import table:\n{out[:2000]}")
    names = re.findall(r"^\s*DLL Name: (\S+)", out.split("The Import Tables", 1)[1], re.M)
    delay = re.search(r"^Entry d ([0-9a-fA-F]+) ([0-9a-fA-F]+) Delay Import Directory", out, re.M)
    if delay is None:
        sys.exit(f"FAIL no Delay Import Directory entry in the data directory of {exe}")
    return names, int(delay.group(2), 16)


def stem(name):
    """A DLL's name as the lists above write it: lower case, without ".dll"."""
    return re.sub(r"\.dll$", "", name.lower())


def main():
    objdump, exe = sys.argv[1:3]
    names, delay_size = imports(objdump, exe)
    failures = []
    stems = sorted({stem(n) for n in names})
    # The table was read: every Windows program imports kernel32.
    if "kernel32" not in stems:
        failures.append(f"kernel32 is not among the imports read: {names}")
    outside = [s for s in stems if s not in ALLOWED]
    if outside:
        failures.append(f"imports outside the known DLLs and comctl32\n  expected: none\n  actual:   {outside}")
    if delay_size != 0:
        failures.append(f"delay-import directory\n  expected: size 0\n  actual:   size {delay_size}")
    print("imports:", " ".join(stems))
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
