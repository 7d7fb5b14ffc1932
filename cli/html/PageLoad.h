// Loading an HTML page: its charset from a byte order mark or the page's own declaration.
#pragma once

#include "cli/core/Page.h"
#include "cli/core/Status.h"
#include "cli/html/Html.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwerk::cli
{

// The charset: from a byte order mark, else from a meta charset or http-equiv Content-Type
// declaration (read by the HTML parser from the page's head), else UTF-8 when the bytes are
// valid UTF-8 and Windows-1252 when they are not. A charset that is neither (or a UTF-16 byte order
// mark) is an error: such a page is not read, and the error holds the offset it applies to.
// parsed: the parse of page.Text() where reading the declaration made one (a UTF-8 page), else
// null; it points into page, which must stay where it is while the parse is used.
Status LoadPage(std::string bytes, Page& page, std::unique_ptr<const ParsedHtml>& parsed);
Status LoadPage(std::string bytes, Page& page);

// A page's charset declaration: its label (lower case, trimmed; empty: the page declares none) and
// where its meta tag begins and ends.
struct CharsetDeclaration
{
    std::string Label;
    std::uint32_t Offset = 0;
    std::uint32_t End = 0;
    bool operator==(const CharsetDeclaration& other) const
    {
        return Label == other.Label && Offset == other.Offset && End == other.End;
    }
};

// The declaration of the bytes (no byte order mark) as LoadPage finds it: plainly, without a parse
// where the page's beginning says it (blanks, a doctype, comments, the html and head tags and the
// meta tags before it only), else by the parse, as with plainly false. The two agree on every page.
CharsetDeclaration FindCharsetDeclaration(std::string_view bytes, bool plainly = true);

} // namespace tarnwerk::cli
