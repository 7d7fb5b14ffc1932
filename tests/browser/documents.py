"""What two documents as Chromium serialises them are compared by: their text content and the href
of every link, and where two texts first differ (for failure messages); JSON data blocks by the
value they parse to.

    from documents import text_and_links, first_difference, data_blocks_parsed
    text, hrefs = text_and_links(data_blocks_parsed(dump_dom(page)))
"""

import html.parser
import json
import re

# A script element holding JSON (its type ends in "json"), as Chromium serialises it.
DATA_BLOCK = re.compile(r'(<script\b[^>]*\btype="[^"]*json"[^>]*>)(.*?)(</script>)', re.DOTALL | re.IGNORECASE)


def data_blocks_parsed(dom):
    """The DOM with the text of every JSON data block that parses written as the value it parses to
    (the way a reader of the block takes it), so that two spellings of one value compare equal."""
    def canonical(match):
        try:
            value = json.loads(match.group(2))
        except ValueError:
            return match.group(0)
        return match.group(1) + json.dumps(value, sort_keys=True, ensure_ascii=False) + match.group(3)
    return DATA_BLOCK.sub(canonical, dom)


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
