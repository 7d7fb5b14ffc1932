// Loading an HTML page: its charset from a byte order mark or the page's own declaration.
#pragma once

#include "cli/core/Page.h"
#include "cli/core/Status.h"
#include "cli/html/Html.h"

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

} // namespace tarnwerk::cli
