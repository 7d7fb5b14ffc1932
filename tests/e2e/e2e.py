#!/usr/bin/env python3
"""End-to-end tests of tarnwerk.exe, driven as a person would drive it.

The program runs as its own process under Wine on the test prefix's X display. Keys and mouse clicks
are real X input (xdotool); what the window shows is read by probe.exe, a console program in the same
prefix (texts, check states, focus, active page, message boxes, clipboard). Expected outputs come
from encode_cli.exe, which links the engine.

  e2e.py --exe tarnwerk.exe --probe probe.exe --encode-cli encode_cli.exe --lang de|en CASE...

Run through run-e2e.sh, which boots the prefix and sets WINEPREFIX and DISPLAY.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import check_imports

# Places of the controls in the main window's client area (the group boxes' offsets added).
PLACES = {
    "EditMailInput": (8 + 30, 8 + 17),
    "EditSubject": (8 + 65, 8 + 45),
    "checksubject": (8 + 8, 8 + 47),
    "checkname": (8 + 8, 8 + 71),
    "EditName": (8 + 65, 8 + 69),
    "BitBtnEncode": (520, 16),
    "PageControl1": (8 + 8, 112 + 24),
    "BitBtnCopy": (520, 166),
    "BitBtnHelp": (520, 288),
    "ButtonInfo": (520, 320),
    "ButtonEnd": (520, 352),
    "GroupBoxMail": (8, 8),
    "GroupBoxResult": (8, 112),
}

CAPTIONS = {
    "de": {
        "BitBtnEncode": "&Kodieren!", "BitBtnCopy": "K&opieren", "BitBtnHelp": "&Hilfe",
        "ButtonInfo": "&Info", "ButtonEnd": "&Beenden", "GroupBoxResult": " Ergebnisse ",
        "GroupBoxMail": " eMail-Adresse ", "checksubject": "Betreff", "checkname": "Name",
        "tabs": ["&Mailto:", "Nur &Unicode", "Kompletter mailto-&Link", "&JavaScript-Funktion"],
        "labels": ["Klartext:", "Klartext:", "Klartext"],
    },
    "en": {
        "BitBtnEncode": "Encode", "BitBtnCopy": "Copy", "BitBtnHelp": "Help",
        "ButtonInfo": "Info", "ButtonEnd": "End", "GroupBoxResult": " Results ",
        "GroupBoxMail": " Mail address ", "checksubject": "Subject", "checkname": "Name",
        "tabs": ["mailto", "unicode only", "complete mailto-link", "javascript function"],
        # Only the complete-link page's label has an English caption.
        "labels": ["Klartext:", "Klartext:", "Plaintext"],
    },
}

# Alt with these letters presses the button or shows the page in the German build; the English
# captions carry no accelerator, so there the mouse does it.
ACCELERATORS = {"BitBtnEncode": "k", "BitBtnCopy": "o", "BitBtnHelp": "h", "ButtonInfo": "i", "ButtonEnd": "b"}
PAGE_ACCELERATORS = ["m", "u", "l", "j"]
# What the copy button puts on the clipboard from each page, by the engine's names.
PAGE_OUTPUTS = [("MailtoText", "MailtoPlain"), ("UnicodeText", "UnicodePlain"), ("LinkText", "LinkPlain"),
                ("JavaScript", None)]

ES_MULTILINE = 0x4
SAMPLE_ADDRESS = b"kontakt@example.com"
# The caption of the help window: the [WINDOWS] entry of help/tarnwerk.hhp; the test fixture that
# stands for another program's tarnwerk.chm has its own.
HELP_TITLE = b"Tarnwerk Hilfe"
MISSING_HELP = "Die Hilfedatei tarnwerk.chm wurde nicht gefunden. Sie gehört in den Ordner von tarnwerk.exe."
# Not known DLLs, and loaded by the program at run time (the viewer by its registered full path, its
# storage server and WIC for the GIF pictures through COM): the help viewer, its storage server, WIC.
# Not planted: what the system DLLs load while the process starts, before any code of the program
# runs, whatever the program does: Wine's user32 imports version and zlib1 (Windows' does not), and
# Wine's comctl32 v6 loads uxtheme when it is attached.
RUNTIME_DLLS = ["hhctrl.ocx", "itss.dll", "windowscodecs.dll"]


class Failure(Exception):
    pass


def check(condition, what, expected, actual):
    if not condition:
        raise Failure(f"{what}\n  expected: {expected!r}\n  actual:   {actual!r}")


def check_equal(what, expected, actual):
    check(expected == actual, what, expected, actual)


def wait_for(what, probe_fn, timeout=5.0, interval=0.02):
    """Polls probe_fn until it returns something true; on timeout reports the last value seen."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe_fn()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.1f} s waiting for {what}; last seen: {value!r}")
        time.sleep(interval)


def raw(text):
    """The probe sends every byte as one code point; this gives the bytes back."""
    return text.encode("latin-1")


class Probe:
    def __init__(self, exe):
        self.proc = subprocess.Popen(["wine", exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)

    def ask(self, *words):
        self.proc.stdin.write((" ".join(str(w) for w in words) + "\n").encode())
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise Failure("the probe ended unexpectedly")
        answer = json.loads(line)
        if isinstance(answer, dict) and "error" in answer:
            raise Failure(f"probe {' '.join(map(str, words))}: {answer['error']}")
        return answer

    def tops(self, pid=None):
        return self.ask("tops", *([pid] if pid else []))["windows"]

    def clipboard(self):
        answer = self.ask("clip")
        return None if answer["text"] is None else bytes.fromhex(answer["text"])

    def set_clipboard(self, data):
        self.ask("setclip", data.hex() or "00")

    def close(self):
        try:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.flush()
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


class Keymap:
    """Puts the German letters on keys of the US layout for the time of a test, so that xdotool types
    them with a real key press instead of remapping a spare key per character, which Wine does not
    always notice in time."""
    EXTRA = """
    key <AC10> { [ odiaeresis, Odiaeresis ] };
    key <AC11> { [ adiaeresis, Adiaeresis ] };
    key <AD11> { [ udiaeresis, Udiaeresis ] };
    key <AD12> { [ ssharp, EuroSign ] };
"""

    def __enter__(self):
        display = os.environ["DISPLAY"]
        self.saved = subprocess.run(["xkbcomp", "-xkb", display, "-"], check=True, capture_output=True).stdout
        text = self.saved.decode()
        start = text.index("xkb_symbols")
        end = text.index("\n};", start)
        self.load((text[:end] + self.EXTRA + text[end:]).encode())
        return self

    def __exit__(self, *exc):
        self.load(self.saved)

    @staticmethod
    def load(keymap):
        subprocess.run(["xkbcomp", "-", os.environ["DISPLAY"]], input=keymap, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


class Control:
    def __init__(self, data, origin):
        self.data = data
        self.hwnd = data["hwnd"]
        self.cls = data["class"]
        self.text = raw(data["text"])
        left, top, right, bottom = data["rect"]
        self.x, self.y, self.w, self.h = left - origin[0], top - origin[1], right - left, bottom - top
        self.center = ((left + right) // 2, (top + bottom) // 2)
        self.visible = bool(data["visible"])
        self.check = data.get("check")

    def __repr__(self):
        return f"{self.cls} {self.text[:40]!r} at {self.x},{self.y} {self.w}x{self.h}"


class Window:
    """One reading of the main window's controls."""

    def __init__(self, answer):
        self.data = answer["window"]
        client = self.data["client"]
        self.origin = (client[0], client[1])
        self.client_size = (client[2] - client[0], client[3] - client[1])
        self.controls = [Control(c, self.origin) for c in answer["controls"]]

    def by_place(self, name):
        x, y = PLACES[name]
        found = [c for c in self.controls if abs(c.x - x) <= 2 and abs(c.y - y) <= 2]
        if name == "PageControl1":
            found = [c for c in found if c.cls.lower() == "systabcontrol32"]
        if not found:
            raise Failure(f"no control for {name} at {x},{y}; controls: {self.controls}")
        # A group box and the first control inside it can share a corner; the caption decides then.
        return min(found, key=lambda c: (c.w * c.h))

    def memos(self):
        """The visible text areas of the page shown, encoded first (it stands above the plain one)."""
        shown = [c for c in self.controls
                 if c.visible and c.data["style"] & ES_MULTILINE and "edit" in c.cls.lower()]
        return sorted(shown, key=lambda c: c.y)

    def tabs(self):
        return self.by_place("PageControl1").data


class Session:
    """One run of the program: started fresh for every test, ended at the end even on failure."""

    def __init__(self, args):
        self.args = args
        self.lang = args.lang
        self.captions = CAPTIONS[self.lang]
        self.probe = Probe(args.probe)
        self.proc = None
        self.pid = None
        self.hwnd = None
        self.temp = tempfile.mkdtemp(prefix="tarnwerk-e2e-")

    def folder(self, name, *files):
        """A folder of the session's own, holding copies of `files` ((source, name) pairs)."""
        path = os.path.join(self.temp, name)
        os.makedirs(path, exist_ok=True)
        for source, target in files:
            shutil.copyfile(source, os.path.join(path, target))
        return path

    # -- the program ---------------------------------------------------------------------------
    def start(self, exe=None, cwd=None, env=None, stderr=subprocess.DEVNULL):
        """Starts the program (the shipped exe unless another is named) in its own folder, or in `cwd`."""
        exe = exe or self.args.exe
        self.end_leftovers()
        before = {w["pid"] for w in self.probe.tops()}
        self.proc = subprocess.Popen(["wine", exe], cwd=cwd or os.path.dirname(exe), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=stderr, start_new_session=True)

        def main_window():
            for w in self.probe.tops():
                if w["pid"] not in before and self.is_main(w):
                    return w
            return None

        window = wait_for("the main window to show", main_window, timeout=15)
        self.pid, self.hwnd = window["pid"], window["hwnd"]
        wait_for("the keyboard focus in the main window",
                 lambda: self.focus()["focus"] not in ("0x0", None) and self.focus()["active"] == self.hwnd)
        return window

    @staticmethod
    def is_main(w):
        return raw(w["title"]).startswith(b"Tarnwerk") and w["class"] not in ("HH Parent", "#32770", "#32768")

    def end_leftovers(self):
        for w in self.probe.tops():
            if self.is_main(w):
                self.probe.ask("terminate", w["pid"])

    def stop_program(self):
        if self.pid:
            try:
                self.probe.ask("terminate", self.pid)
            except Failure:
                pass
            self.pid = None
        if self.proc:
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def stop(self):
        self.stop_program()
        self.probe.close()
        shutil.rmtree(self.temp, ignore_errors=True)

    # -- reading ---------------------------------------------------------------------------------
    def window(self):
        return Window(self.probe.ask("controls", self.hwnd))

    def focus(self):
        return self.probe.ask("focus", self.hwnd)

    def focused_name(self):
        """The name of the focused control, as the tab order lists it."""
        focus = self.focus()["focus"]
        w = self.window()
        for name in PLACES:
            if name.startswith("GroupBox"):
                continue
            try:
                if w.by_place(name).hwnd == focus:
                    return name
            except Failure:
                pass
        memos = w.memos()
        for index, memo in enumerate(memos):
            if memo.hwnd == focus:
                return ["encoded memo", "plain memo"][index]
        return f"something else ({focus})"

    def boxes(self, cls=None):
        return [w for w in self.probe.tops(self.pid) if w["hwnd"] != self.hwnd and (cls is None or w["class"] == cls)]

    # -- acting ----------------------------------------------------------------------------------
    def key(self, *keys):
        xdo("key", "--delay", "20", *keys)

    def type(self, text):
        xdo("type", "--delay", "10", text)

    def click(self, control, button="1"):
        x, y = control.center
        xdo("mousemove", str(x), str(y), "click", button)

    def press(self, name):
        """Presses a button: Alt and its letter in the German build, the mouse in the English one."""
        if self.lang == "de":
            self.key("alt+" + ACCELERATORS[name])
        else:
            self.click(self.window().by_place(name))

    def show_page(self, index):
        if self.lang == "de":
            self.key("alt+" + PAGE_ACCELERATORS[index])
        else:
            x0, y0, x1, y1 = self.window().tabs()["items"][index]["rect"]
            xdo("mousemove", str((x0 + x1) // 2), str((y0 + y1) // 2), "click", "1")
        wait_for(f"page {index} to be shown", lambda: self.window().tabs()["cursel"] == index, timeout=3)

    def wait_focus(self, name, timeout=3):
        try:
            return wait_for(f"the focus on {name}", lambda: self.focused_name() == name, timeout=timeout)
        except Failure:
            raise Failure(f"focus\n  expected: {name}\n  actual:   {self.focused_name()}")

    # -- the engine --------------------------------------------------------------------------------
    def engine(self, address, subject_on, subject, name_on, name):
        hexes = [address.hex() or "-", "1" if subject_on else "0", subject.hex() or "-",
                 "1" if name_on else "0", name.hex() or "-"]
        out = subprocess.run(["wine", self.args.encode_cli, *hexes], check=True, capture_output=True).stdout
        result = json.loads(out)
        return {k: bytes.fromhex(v) if isinstance(v, str) and k != "Status" else v for k, v in result.items()}

    def copy_page(self, index):
        """Shows a page, presses the copy button and returns what the clipboard then holds."""
        self.show_page(index)
        marker = b"(clipboard before the copy)"
        self.probe.set_clipboard(marker)
        self.press("BitBtnCopy")
        return wait_for(f"the copy of page {index}", lambda: (c := self.probe.clipboard()) != marker and c)

    def check_results(self, expected, what):
        """Every page: its text areas hold the engine's texts, and the copy button copies the encoded one."""
        for index, (encoded, plain) in enumerate(PAGE_OUTPUTS):
            copied = self.copy_page(index)
            check_equal(f"clipboard after copying page {index} ({encoded}) {what}", expected[encoded], copied)
            memos = self.window().memos()
            check_equal(f"visible text areas on page {index}", 1 if plain is None else 2, len(memos))
            check_equal(f"encoded text area of page {index} {what}", expected[encoded], memos[0].text)
            if plain:
                check_equal(f"plain text area of page {index} {what}", expected[plain], memos[1].text)


# -- the tests ---------------------------------------------------------------------------------------

def test_window(s):
    """The window as it starts: size, captions, tabs, empty fields, the focus in the address field."""
    top = s.start()
    check(raw(top["title"]).startswith(b"Tarnwerk"), "window caption", "Tarnwerk...", top["title"])
    w = s.window()
    check_equal("client area", (617, 386), w.client_size)
    check_equal("window place on the screen", [247, 240], top["rect"][:2])
    for name, caption in s.captions.items():
        if name not in ("tabs", "labels"):
            check_equal(f"caption of {name}", caption.encode("cp1252"), w.by_place(name).text)
    tabs = w.tabs()
    check_equal("tab captions", s.captions["tabs"], [t["text"] for t in tabs["items"]])
    check_equal("page shown at start", 0, tabs["cursel"])
    labels = [c.text.decode("cp1252") for c in w.controls if c.cls.lower() == "static"]
    check_equal("labels of the pages, in page order", s.captions["labels"], labels)
    for name in ("EditMailInput", "EditSubject", "EditName"):
        check_equal(f"text of {name} at start", b"", w.by_place(name).text)
    for name in ("checksubject", "checkname"):
        check_equal(f"tick of {name} at start", 0, w.by_place(name).check)
    memos = w.memos()
    check_equal("text areas of the Mailto page at start", [b"", b"\r\n"], [m.text for m in memos])
    check_equal("focus at start", "EditMailInput", s.focused_name())


TAB_ORDER = ["EditMailInput", "EditSubject", "checksubject", "checkname", "EditName", "BitBtnEncode",
             "PageControl1", "encoded memo", "plain memo", "BitBtnCopy", "BitBtnHelp", "ButtonInfo",
             "ButtonEnd", "EditMailInput"]


def test_tab_order(s):
    """Tab and Shift+Tab walk the controls in their keyboard order, the page shown included."""
    s.start()
    s.wait_focus("EditMailInput")
    for name in TAB_ORDER[1:]:
        s.key("Tab")
        s.wait_focus(name)
    for name in reversed(TAB_ORDER[:-1]):
        s.key("shift+Tab")
        s.wait_focus(name)
    # On the script page the one text area stands between the tab row and the copy button.
    s.show_page(3)
    for _ in range(len(TAB_ORDER)):
        before = s.focused_name()
        if before == "PageControl1":
            break
        s.key("Tab")
        wait_for(f"the focus to move on from {before}", lambda: s.focused_name() != before, timeout=3)
    s.wait_focus("PageControl1")
    s.key("Tab")
    s.wait_focus("encoded memo")
    s.key("Tab")
    s.wait_focus("BitBtnCopy")


def test_encode_typed(s):
    """Typed address, subject and name with umlauts; every page shows and copies the engine's texts."""
    address, subject, name = "kontakt@bäckerei-müller.example", "Grüße aus Köln", "Jörg Müller"
    with Keymap():
        s.start()
        s.wait_focus("EditMailInput")
        s.type(address)
        s.key("Tab")
        s.wait_focus("EditSubject")
        s.type(subject)
        s.key("Tab", "space", "Tab", "space", "Tab")
        s.wait_focus("EditName")
        s.type(name)
    w = s.window()
    # Typed umlauts arrive as their Windows-1252 bytes (ä is 0xE4).
    for control, text in (("EditMailInput", address), ("EditSubject", subject), ("EditName", name)):
        check_equal(f"text of {control} after typing", text.encode("cp1252"), w.by_place(control).text)
    check_equal("ticks after Space on both boxes", [1, 1], [w.by_place("checksubject").check, w.by_place("checkname").check])

    s.press("BitBtnEncode")
    expected = s.engine(address.encode("cp1252"), True, subject.encode("cp1252"), True, name.encode("cp1252"))
    wait_for("the encoded address in the Mailto page", lambda: s.window().memos()[0].text)
    s.check_results(expected, "after typing and encoding")


def test_empty_address(s):
    """Encoding without an address shows the message box, which Enter closes; nothing else changes."""
    s.start()
    w = s.window()
    s.click(w.by_place("EditSubject"))
    s.type("   ")
    s.click(w.by_place("checksubject"))
    wait_for("the subject box ticked", lambda: s.window().by_place("checksubject").check == 1)
    s.press("BitBtnEncode")
    box = wait_for("the message box", lambda: s.boxes("#32770"))[0]
    check_equal("message box caption", b"Tarnwerk", raw(box["title"]))
    check_equal("message box text", "Das Feld eMail-Adresse ist leer!".encode("cp1252"), raw(box.get("message", "")))
    s.key("Return")
    wait_for("the message box to close", lambda: not s.boxes("#32770"))
    w = s.window()
    check_equal("subject box after the message", 1, w.by_place("checksubject").check)
    check_equal("subject after the message", b"   ", w.by_place("EditSubject").text)
    check_equal("text areas of the Mailto page after the message", [b"", b"\r\n"], [m.text for m in w.memos()])


def test_sample_address(s):
    """The right mouse button's one menu item fills in the sample, ticks the name box and encodes,
    keeping the typed subject."""
    s.start()
    w = s.window()
    s.click(w.by_place("EditSubject"))
    s.type("Hallo Welt")
    s.click(w.by_place("checksubject"))
    s.click(w.by_place("EditMailInput"), button="3")
    wait_for("the popup menu", lambda: s.boxes("#32768"))
    s.key(chr(SAMPLE_ADDRESS[0]))
    wait_for("the sample address in the address field",
             lambda: s.window().by_place("EditMailInput").text == SAMPLE_ADDRESS)
    w = s.window()
    check_equal("name after the sample item", b"Mr. Example", w.by_place("EditName").text)
    check_equal("ticks after the sample item", [1, 1], [w.by_place("checksubject").check, w.by_place("checkname").check])
    expected = s.engine(SAMPLE_ADDRESS, True, b"Hallo Welt", True, b"Mr. Example")
    wait_for("the encoded sample in the Mailto page", lambda: s.window().memos()[0].text)
    s.check_results(expected, "after the sample item")


def test_about_box(s):
    """Info opens the modal about box with the focus on OK; Enter closes it."""
    s.start()
    s.press("ButtonInfo")
    box = wait_for("the about box", lambda: [b for b in s.boxes() if raw(b["title"]) == b"Info"])[0]
    answer = s.probe.ask("controls", box["hwnd"])
    buttons = {c["hwnd"]: raw(c["text"]) for c in answer["controls"] if c["class"].lower() == "button"}
    check_equal("buttons of the about box", [b"&OK"], list(buttons.values()))
    focus = s.probe.ask("focus", box["hwnd"])["focus"]
    check_equal("focus in the about box", b"&OK", buttons.get(focus, focus))
    main = [t for t in s.probe.tops(s.pid) if t["hwnd"] == s.hwnd][0]
    check_equal("main window enabled while the about box shows", 0, main["enabled"])
    s.key("Return")
    wait_for("the about box to close", lambda: not [b for b in s.boxes() if raw(b["title"]) == b"Info"])
    main = [t for t in s.probe.tops(s.pid) if t["hwnd"] == s.hwnd][0]
    check_equal("main window enabled after the about box", 1, main["enabled"])


def test_help_and_end(s):
    """Help opens the HTML Help window; ending the program with its button closes it."""
    s.start()
    s.press("BitBtnHelp")
    wait_for("the help window", lambda: s.boxes("HH Parent"), timeout=10)
    # The help window took the focus; a click on a free spot of the main window brings it back.
    origin = s.window().origin
    xdo("mousemove", str(origin[0] + 560), str(origin[1] + 100), "click", "1")
    wait_for("the main window active again", lambda: s.focus()["active"] == s.hwnd)
    s.press("ButtonEnd")
    wait_for("the program to end", lambda: s.proc.poll() is not None, timeout=10)
    check_equal("help windows left after the end", [], [w for w in s.probe.tops() if w["class"] == "HH Parent"])
    s.pid = None


def open_help(s):
    s.press("BitBtnHelp")
    return wait_for("the help window", lambda: s.boxes("HH Parent"), timeout=10)[0]


def check_help_window(s, window):
    """The program's own help file, with a navigation pane wide enough for contents and index."""
    check_equal("help window caption", HELP_TITLE, raw(window["title"]))
    controls = s.probe.ask("controls", window["hwnd"])["controls"]
    trees = [c for c in controls if c["class"] == "SysTreeView32" and c["visible"]]
    width = trees[0]["rect"][2] - trees[0]["rect"][0] if trees else 0
    check(width >= 150, "width of the help window's contents tree", ">= 150", width)
    tabs = [t["text"] for c in controls if c["class"] == "SysTabControl32" for t in c["items"]]
    check(len(tabs) >= 2, "tabs of the navigation pane", "contents, index (and search)", tabs)


def test_help_foreign_folder(s):
    """Started from a folder that holds another tarnwerk.chm, Help opens the program's own."""
    foreign = s.folder("fremd", (s.args.decoy_chm, "tarnwerk.chm"))
    s.start(cwd=foreign)
    check_help_window(s, open_help(s))


def test_help_cyrillic_folder(s):
    """In a folder whose name Windows-1252 cannot write, Help finds the file beside the exe."""
    program = s.folder("Программа", (s.args.exe, "tarnwerk.exe"),
                       (s.args.chm, "tarnwerk.chm"))
    s.start(exe=os.path.join(program, "tarnwerk.exe"), cwd=s.folder("anderswo"))
    check_help_window(s, open_help(s))


def test_help_missing(s):
    """Without tarnwerk.chm beside the exe, Help warns, although the current folder holds one."""
    program = s.folder("ohne-hilfe", (s.args.exe, "tarnwerk.exe"))
    s.start(exe=os.path.join(program, "tarnwerk.exe"), cwd=s.folder("fremd", (s.args.decoy_chm, "tarnwerk.chm")))
    s.press("BitBtnHelp")
    box = wait_for("the warning box", lambda: s.boxes("#32770"))[0]
    check_equal("warning box caption", b"Warnung", raw(box["title"]))
    check_equal("warning box text", MISSING_HELP.encode("cp1252"), raw(box.get("message", "")))
    controls = s.probe.ask("controls", box["hwnd"])["controls"]
    buttons = [raw(c["text"]) for c in controls if c["class"].lower() == "button" and c["visible"]]
    check_equal("buttons of the warning box", [b"OK"], buttons)
    icon = {}
    try:
        wait_for("the warning icon", lambda: (icon.update(s.probe.ask("icon", box["hwnd"])), icon["icon"] == "warning")[1],
                 timeout=3)
    except Failure:
        check_equal("icon of the warning box", "warning", icon)
    check_equal("help windows", [], s.boxes("HH Parent"))
    s.key("Return")
    wait_for("the warning box to close", lambda: not s.boxes("#32770"))
    check_equal("the program runs on", None, s.proc.poll())


def test_planted_dlls(s):
    """DLLs planted beside the exe, under every name it imports outside the known DLLs and every name
    it loads at run time, with the native DLL preferred as Windows prefers it: none is loaded."""
    names, _ = check_imports.imports(s.args.objdump, s.args.exe)
    planted = [n for n in names if check_imports.stem(n) not in check_imports.ALLOWED] + RUNTIME_DLLS
    program = s.folder("Downloads", (s.args.exe, "tarnwerk.exe"), (s.args.chm, "tarnwerk.chm"),
                       *[(s.args.planted, n) for n in planted])
    env = dict(os.environ)
    env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";" + ",".join(
        re.sub(r"\.dll$", "", n.lower()) for n in planted) + "=n,b"
    env["WINEDEBUG"] = "-all,+loaddll"
    trace_path = os.path.join(s.temp, "loaddll.txt")
    failure = None
    with open(trace_path, "wb") as trace:
        try:
            s.start(exe=os.path.join(program, "tarnwerk.exe"), env=env, stderr=trace)
            open_help(s)  # the viewer's own parts are loaded by the time its window shows
        except Failure as error:
            failure = error  # a planted DLL that breaks the start is reported below
        finally:
            s.stop_program()
    folder = subprocess.run(["winepath", "-w", program], check=True, capture_output=True,
                            text=True).stdout.strip().lower() + "\\"
    text = open(trace_path, "rb").read().decode("utf-8", "replace")
    loaded = [p.replace("\\\\", "\\") for p in re.findall(r'Loaded L"(.*?)" at ', text)]
    here = sorted({os.path.basename(p.replace("\\", "/")).lower() for p in loaded if p.lower().startswith(folder)})
    # The exe itself shows that the trace names what is loaded from the folder.
    check("tarnwerk.exe" in here, "modules loaded from the program's folder", "tarnwerk.exe", here)
    check_equal(f"planted DLLs loaded (planted: {planted})", [], [n for n in here if n != "tarnwerk.exe"])
    if failure:
        raise failure


TESTS = {
    "window": test_window,
    "tab_order": test_tab_order,
    "encode_typed": test_encode_typed,
    "empty_address": test_empty_address,
    "sample_address": test_sample_address,
    "about_box": test_about_box,
    "help_and_end": test_help_and_end,
    "help_foreign_folder": test_help_foreign_folder,
    "help_cyrillic_folder": test_help_cyrillic_folder,
    "help_missing": test_help_missing,
    "planted_dlls": test_planted_dlls,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--encode-cli", required=True)
    parser.add_argument("--lang", choices=sorted(CAPTIONS), default="de")
    parser.add_argument("--decoy-chm", help="another help file, to stand in a foreign folder as tarnwerk.chm")
    parser.add_argument("--planted", help="a DLL to plant beside the exe under other names")
    parser.add_argument("--objdump", help="objdump of the cross toolchain, to read the import table")
    parser.add_argument("tests", nargs="*", default=sorted(TESTS))
    args = parser.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.chm = os.path.join(os.path.dirname(args.exe), "tarnwerk.chm")

    failed = []
    for name in args.tests:
        session = Session(args)
        started = time.monotonic()
        try:
            TESTS[name](session)
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
        except Failure as failure:
            failed.append(name)
            print(f"FAIL {name}: {failure}")
        except Exception:  # a tool that could not run: still a failure of this test, with its trace
            failed.append(name)
            print(f"FAIL {name}: {traceback.format_exc()}")
        finally:
            session.stop()
    sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
