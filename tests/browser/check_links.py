#!/usr/bin/env python3
"""Puts the engine's outputs into one web page, the way a web author pastes them, and reads back in
headless Chromium what a visitor gets: the link targets and link texts, after the scripts ran.

    check_links.py <encode_cases> [--keep-page PATH]

For every case of the table the page (declared windows-1252, as the program's texts are) holds
- MailtoText as the value of an href,
- UnicodeText as visible text,
- LinkText as it is,
- the seven script lines as they are.
Each href (getAttribute, so the browser decodes the references) must be "mailto:" + address + subject
query, for the script local part + "@" + domain + query; each link text the name, or without one the
address (for the script: the local part); UnicodeText reads as address + query. The script writes its
name as markup, so its link text is compared with what the browser makes of the name set as an
element's innerHTML. Bytes mean what a browser reads in a windows-1252 page (the WHATWG table: 0x81,
0x8D, 0x8F, 0x90 and 0x9D stay U+0081 ... U+009D, where Python's cp1252 codec fails).

Besides, no output of any case may hold text that a harvester reading the raw page takes for an
address. Expected values come from the inputs alone, never from the engine.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

HARVESTER = re.compile(rb"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}")


def windows_1252(data):
    """The text a browser reads from these bytes in a windows-1252 page."""
    out = []
    for byte in data:
        try:
            out.append(bytes([byte]).decode("cp1252"))
        except UnicodeDecodeError:
            out.append(chr(byte))  # the five bytes the WHATWG table maps onto the C1 controls
    return "".join(out)


# Every byte from blank to 255 once: the Windows-1252 letters, € and the five unassigned bytes among them.
EVERY_BYTE = bytes(range(0x20, 0x100))


def longest():
    local = (b"o'Neil\"\\&amp|\xe4\xf6\xfc\x80+" * 20)[:149]
    domain = (b"sub-domain." * 20)[:147] + b".de"
    return dict(address=local + b"@" + domain, subject=(EVERY_BYTE * 2)[:300],
                name=EVERY_BYTE + b"N" * (300 - len(EVERY_BYTE)))


# name=None: the name box is not ticked; subject=None: the subject box is not ticked.
CASES = [
    ("plain address", dict(address=b"kontakt@example.com")),
    ("subject and name", dict(address=b"kontakt@example.com", subject=b"Hallo Welt", name=b"Mr. Example")),
    ("umlauts, euro and typographic quotes",
     dict(address=b"j\xfcrgen.m\xfcller@b\xe4ckerei.de", subject=b"Gr\xfc\xdfe f\xfcr 5 \x80 \x96 \x93Angebot\x94",
          name=b"J\xfcrgen M\xfcller \xa9 \x85")),
    ("every byte above 127, the unassigned ones too",
     dict(address=b"a\x81\x8d\x8f\x90\x9d\xff@example.org", subject=bytes(range(0x80, 0x100)),
          name=bytes(range(0x80, 0x100)))),
    ("apostrophes", dict(address=b"o'brien@example.ie", subject=b"It's 'new'", name=b"O'Brien's")),
    ("double quotes in subject and name", dict(address=b"x@example.org", subject=b'Re: "Angebot"', name=b'Der "Chef"')),
    ("double quotes in the address", dict(address=b'"a b"@ex"ample.org', name=b"quoted")),
    ("backslashes", dict(address=b"a\\b@example.org", subject=b"C:\\Pfad\\ \\x40 \\\\", name=b"\\\\server\\'")),
    ("ampersands and references typed as text",
     dict(address=b"a&b@example.org", subject=b"Fish & Chips &copy &amp; &lt;x&gt;&body=Hallo",
          name=b"Tom & Jerry")),
    ("ampersand in the address without a name", dict(address=b"r&amp;d@example.org")),
    ("vertical bars", dict(address=b"a|b@example.org", subject=b"a|b", name=b"Hilfe|Hinweis")),
    ("</script> in subject and name",
     dict(address=b"kontakt@example.com", subject=b"</script><script>alert(1)</script>", name=b"</script>x")),
    ("several @", dict(address=b"a@b@example.org")),
    ("several @ with a name", dict(address=b"a@b@c@example.org", subject=b"x", name=b"n")),
    ("no @ at all", dict(address=b"example.org", name=b"n")),
    ("the address itself as the name", dict(address=b"kontakt@example.com", name=b"kontakt@example.com")),
    ("an address in the subject", dict(address=b"kontakt@example.com", subject=b"Frage von info@example.net")),
    ("an address in the subject and the name",
     dict(address=b"a@example.com", subject=b"cc: b@example.net", name=b"Mail an c@example.org")),
    ("a blank name", dict(address=b"kontakt@example.com", subject=b"Hallo", name=b"   ")),
    ("a blank subject", dict(address=b"kontakt@example.com", subject=b"   ", name=b"Name")),
    ("the longest fields, 300 bytes each", longest()),
]


def hex_field(data):
    return data.hex() if data else "-"


def encode_all(encode_cases):
    """Runs the engine on every case; returns per case (MailtoText, UnicodeText, LinkText, script lines)."""
    requests = []
    for _, case in CASES:
        subject, name = case.get("subject"), case.get("name")
        requests.append(" ".join([
            "0" if subject is None else "1",
            "0" if name is None else "1",
            hex_field(case["address"]),
            hex_field(subject or b""),
            hex_field(name or b""),
        ]))
    answer = subprocess.run([encode_cases], input="\n".join(requests) + "\n", capture_output=True, text=True,
                            check=True)
    outputs = []
    for line in answer.stdout.splitlines():
        fields = [b"" if f == "-" else bytes.fromhex(f) for f in line.split(" ")[1:]]
        if line.split(" ")[0] != "Ok" or len(fields) != 10:
            raise SystemExit(f"encode_cases gave an unexpected answer: {line[:200]}")
        outputs.append((fields[0], fields[1], fields[2], fields[3:]))
    if len(outputs) != len(CASES):
        raise SystemExit(f"encode_cases answered {len(outputs)} of {len(CASES)} requests")
    return outputs


def expected_for(case):
    """What a visitor must get, from the inputs alone."""
    address = case["address"]
    subject, name = case.get("subject"), case.get("name")
    query = b""
    if subject is not None and subject.replace(b" ", b""):
        query = b"?subject=" + subject.replace(b" ", b"%20")
    has_name = name is not None and bool(name.replace(b" ", b""))
    at = address.find(b"@")
    local = address[:at] if at >= 0 else b""
    domain = address[at + 1:] if at >= 0 else address
    return {
        "href": windows_1252(b"mailto:" + address + query),
        "unicode": windows_1252(address + query),
        "link_text": windows_1252(name if has_name else address),
        "script_href": windows_1252(b"mailto:" + local + b"@" + domain + query),
        "script_name": windows_1252(name) if has_name else None,
        "script_text": windows_1252(local),
    }


COLLECT = """
(function () {
  var names = %(names)s;
  function anchors(box) {
    if (!box) return null;
    var found = [];
    var list = box.getElementsByTagName('a');
    for (var i = 0; i < list.length; i++) found.push([list[i].getAttribute('href'), list[i].textContent]);
    return found;
  }
  var out = [];
  for (var i = 0; i < names.length; i++) {
    var box = document.getElementById('case-' + i);
    var r = {found: !!box};
    if (box) {
      var unicode = box.querySelector('.unicode');
      r.mailto = anchors(box.querySelector('.mailto'));
      r.unicode = unicode ? unicode.textContent : null;
      r.link = anchors(box.querySelector('.link'));
      r.script = anchors(box.querySelector('.script'));
    }
    if (names[i] !== null) {
      var scratch = document.createElement('div');
      scratch.innerHTML = names[i];
      r.markup = scratch.textContent;
    }
    out.push(r);
  }
  document.getElementById('result').textContent = encodeURIComponent(JSON.stringify(out));
})();
"""


def build_page(outputs, expectations):
    parts = [b'<!DOCTYPE html>\n<html><head><meta charset="windows-1252"><title>Links</title></head><body>\n']
    for i, (mailto, unicode, link, script) in enumerate(outputs):
        parts += [
            b'<div id="case-%d">\n' % i,
            b'<p class="mailto"><a href="' + mailto + b'">E-Mail</a></p>\n',
            b'<p class="unicode">' + unicode + b"</p>\n",
            b'<p class="link">' + link + b"</p>\n",
            b'<div class="script">\n' + b"\r\n".join(script) + b"\r\n</div>\n",
            b"</div>\n",
        ]
    # ASCII only, and no "<" that could end the script element.
    names = json.dumps([e["script_name"] for e in expectations], ensure_ascii=True).replace("<", "\\u003c")
    parts += [b'<pre id="result"></pre>\n<script>', (COLLECT % {"names": names}).encode("ascii"),
              b"</script>\n</body></html>\n"]
    return b"".join(parts)


def read_result(dom):
    match = re.search(r'<pre id="result">([^<]*)</pre>', dom)
    if not match or not match.group(1):
        raise SystemExit("the page's collecting script wrote no result; the DOM begins:\n" + dom[:3000])
    return json.loads(urllib.parse.unquote(match.group(1)))


def compare(name, what, expected, actual, failures):
    if expected != actual:
        failures.append(f"{name}: {what}\n    expected {expected!r}\n    actual   {actual!r}")


def compare_one_link(name, what, anchors, href, text, failures):
    if anchors is None or len(anchors) != 1:
        failures.append(f"{name}: {what}: expected one link, found {anchors!r}")
        return
    compare(name, what + " href", href, anchors[0][0], failures)
    compare(name, what + " text", text, anchors[0][1], failures)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("encode_cases")
    parser.add_argument("--keep-page", help="write the page here and keep it")
    args = parser.parse_args()

    outputs = encode_all(args.encode_cases)
    expectations = [expected_for(case) for _, case in CASES]
    failures = []

    for (name, _), (mailto, unicode, link, script) in zip(CASES, outputs):
        for what, text in (("MailtoText", mailto), ("UnicodeText", unicode), ("LinkText", link),
                           ("script", b"\r\n".join(script))):
            found = HARVESTER.search(text)
            if found:
                failures.append(f"{name}: {what} holds an address in plain text: {found.group().decode('latin-1')!r}")

    page = build_page(outputs, expectations)
    with tempfile.TemporaryDirectory(prefix="tarnwerk-links-") as folder:
        path = args.keep_page or os.path.join(folder, "links.html")
        with open(path, "wb") as f:
            f.write(page)
        try:
            dom = chromium.dump_dom(path)
        except chromium.ChromiumError as error:
            print(f"FAILED: {error}")
            return 1
    results = read_result(dom)

    for (name, _), expected, result in zip(CASES, expectations, results):
        if not result["found"]:
            failures.append(f"{name}: the case's part of the page is gone (an earlier output broke the page)")
            continue
        compare_one_link(name, "MailtoText as href", result["mailto"], expected["href"], "E-Mail", failures)
        compare(name, "UnicodeText as text", expected["unicode"], result["unicode"], failures)
        compare_one_link(name, "LinkText", result["link"], expected["href"], expected["link_text"], failures)
        script_text = expected["script_text"] if expected["script_name"] is None else result["markup"]
        compare_one_link(name, "script", result["script"], expected["script_href"], script_text, failures)

    for failure in failures:
        print("FAILED: " + failure)
    print(f"{len(CASES)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
