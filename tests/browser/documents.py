"""What two documents as Chromium serialises them are compared by: their text content and the href
of every link, and where two texts first differ (for failure messages).

    from documents import text_and_links, first_difference
    text, hrefs = text_and_links(dump_dom(page))
"""

import html.parser


class TextAndLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.hrefs = []

    def handle_starttag(self, tag, attrs):
        self.hrefs.extend(value for name, value in attrs if name == "href")

    def handle_data(self, data):
        self.text.append(data)


def text_and_links(dom):
    """The text content (all text nodes joined) and the hrefs, in document order, of a DOM."""
    reader = TextAndLinks()
    reader.feed(dom)
    return "".join(reader.text), reader.hrefs


def first_difference(a, b):
    i = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
    return f"at {i}: original {a[max(0, i - 60):i + 60]!r}\n          protected {b[max(0, i - 60):i + 60]!r}"
