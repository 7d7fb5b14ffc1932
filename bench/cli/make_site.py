#!/usr/bin/env python3
"""Writes a generated site for the tarnwerk-cli benchmark: PAGES pages of about 70 KB each, laid out
as generated sites are (head with style and script, navigation, articles, tables, a footer with the
imprint's addresses), one page in ten in Windows-1252, and what generators publish beside the
pages in proportion: an RSS feed for every 20 pages (each page a summary as escaped HTML and its
text as HTML in CDATA, as Hugo and WordPress write them) and one JSON search index for the site.
With --small, pages of about 1 KB instead (a title, a few paragraphs, one mailto link) and
nothing beside them: the many small pages most generated sites are made of. Deterministic for a
given seed; the pages are the same bytes as before there were feeds.

Usage: make_site.py FOLDER [PAGES] [--small]"""

import html
import json
import os
import random
import sys

WORDS = ("der die das und site page impressum kontakt lorem ipsum dolor sit amet consectetur adipiscing "
         "elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua enim ad minim veniam "
         "quis nostrud exercitation ullamco laboris nisi aliquip ex ea commodo consequat").split()


def sentence(rng, words=14):
    return " ".join(rng.choice(WORDS) for _ in range(words)).capitalize() + "."


def page(rng, number, latin1):
    people = [f"{rng.choice(WORDS)}.{rng.choice(WORDS)}{number % 97}@example{number % 13}.org" for _ in range(4)]
    umlaut = "\u00fc" if latin1 else "\u00fc\u20ac"
    parts = [
        "<!DOCTYPE html>\n<html lang=\"de\"><head>",
        '<meta charset="windows-1252">' if latin1 else '<meta charset="utf-8">',
        f"<title>Seite {number} \u2013 Gr{umlaut}\u00dfe</title>\n",
        "<style>body{font-family:sans-serif}.nav a{margin:0 1em}/* webmaster@example.org */</style>\n",
        "<script>var tracker = {id: 'UA-" + str(number) + "', contact: 'ops@example.net'};</script>\n",
        "</head><body>\n<nav class=\"nav\">",
        "".join(f'<a href="/seite{(number + k) % 5000}.html">Seite {k}</a>' for k in range(20)),
        "</nav>\n<main>\n",
    ]
    for section in range(36):
        parts.append(f"<article id=\"a{section}\"><h2>{sentence(rng, 5)}</h2>\n")
        for _ in range(6):
            parts.append(f"<p>{sentence(rng)} <em>{sentence(rng, 4)}</em> {sentence(rng)} &amp; {sentence(rng, 8)}</p>\n")
        if section % 6 == 0:
            parts.append("<table><tr><th>Name</th><th>Mail</th></tr>")
            for person in people:
                parts.append(f"<tr><td>{person.split('@')[0]}</td>"
                             f"<td><a href=\"mailto:{person}?subject=Seite%20{number}\">{person}</a></td></tr>")
            parts.append("</table>\n")
        parts.append("</article>\n")
    parts.append("</main>\n<footer><p>Impressum: Beispiel GmbH, Stra\u00dfe 1, "
                 f"<a href=\"mailto:info@example.com\">info@example.com</a>, {people[0]}</p>"
                 "<!--email_off--><p>presse@example.com</p><!--/email_off--></footer>\n</body></html>\n")
    text = "".join(parts)
    return text.encode("cp1252") if latin1 else text.encode("utf-8")


def people_of(number):
    """The addresses a page is about, drawn as page() draws them (from a generator of their own)."""
    rng = random.Random(number)
    return [f"{rng.choice(WORDS)}.{rng.choice(WORDS)}{number % 97}@example{number % 13}.org" for _ in range(4)]


def item(rng, number):
    """A feed item for a page: its summary as escaped HTML, its text as HTML in CDATA (about 3 KB)."""
    people = people_of(number)
    summary = (f"<p>{sentence(rng)} Kontakt: <a href=\"mailto:{people[0]}\">{people[0]}</a>, "
               f"{people[1]}.</p>")
    body = "".join(f"<p>{sentence(rng)} <em>{sentence(rng, 4)}</em> {sentence(rng)}</p>\n" for _ in range(8))
    body += f"<p>Fragen an <a href=\"mailto:{people[2]}?subject=Seite%20{number}\">{people[2]}</a></p>\n"
    return (f"<item><title>Seite {number}</title><link>https://example.org/seite{number}.html</link>"
            f"<guid>https://example.org/seite{number}.html</guid>\n"
            f"<description>{html.escape(summary, quote=True)}</description>\n"
            f"<content:encoded><![CDATA[{body}]]></content:encoded></item>\n")


def feed(rng, first, count):
    items = "".join(item(rng, number) for number in range(first, first + count))
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
            "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel>\n"
            f"<title>Bereich {first // 20}</title><link>https://example.org/</link>"
            f"<description>Neues von webmaster@example.org</description>\n{items}</channel></rss>\n").encode("utf-8")


def search_index(rng, count):
    """One entry per page: title, address and a summary with the page's addresses (about 400 bytes)."""
    entries = [{"title": f"Seite {number}", "url": f"/bereich{number % 30:02d}/seite{number}.html",
                "summary": f"{sentence(rng)} {' '.join(people_of(number)[:2])}"} for number in range(count)]
    return json.dumps({"pages": entries}, ensure_ascii=False, indent=1).encode("utf-8")


def small_page(rng, number, latin1):
    person = f"{rng.choice(WORDS)}{number % 97}@example{number % 13}.org"
    text = ("<!DOCTYPE html>\n<html lang=\"de\"><head>"
            + ('<meta charset="windows-1252">' if latin1 else '<meta charset="utf-8">')
            + f"<title>Seite {number} \u2013 Gr\u00fc\u00dfe</title></head><body>\n"
            + "".join(f"<p>{sentence(rng)} {sentence(rng, 10)}</p>\n" for _ in range(5))
            + f"<p>Kontakt: <a href=\"mailto:{person}\">{person}</a></p>\n</body></html>\n")
    return text.encode("cp1252") if latin1 else text.encode("utf-8")


def main():
    arguments = [a for a in sys.argv[1:] if a != "--small"]
    small = "--small" in sys.argv[1:]
    make = small_page if small else page
    folder = arguments[0]
    count = int(arguments[1]) if len(arguments) > 1 else 3200
    rng = random.Random(20261222)
    total = 0
    for number in range(count):
        sub = os.path.join(folder, f"bereich{number % 30:02d}")
        os.makedirs(sub, exist_ok=True)
        data = make(rng, number, number % 10 == 0)
        with open(os.path.join(sub, f"seite{number}.html"), "wb") as f:
            f.write(data)
        total += len(data)
    if small:
        print(f"{count} pages, {total / 1e6:.1f} MB in {folder}")
        return
    # Feeds and the index draw from their own generator, so the pages stay as they were.
    side = random.Random(20261224)
    feeds = 0
    for first in range(0, count, 20):
        data = feed(side, first, min(20, count - first))
        with open(os.path.join(folder, f"bereich{first // 20 % 30:02d}", f"feed{first // 20}.xml"), "wb") as f:
            f.write(data)
        total += len(data)
        feeds += 1
    data = search_index(side, count)
    with open(os.path.join(folder, "index.json"), "wb") as f:
        f.write(data)
    total += len(data)
    print(f"{count} pages, {feeds} feeds and a search index, {total / 1e6:.1f} MB in {folder}")


if __name__ == "__main__":
    main()
