// A page's text as character references, as protect writes them in a page of either charset.
#pragma once

#include "cli/core/Page.h"

#include <string>
#include <string_view>

namespace tarnwerk::cli
{

// The text as character references for a page of the charset: on a UTF-8 page one reference per
// code point, on a Windows-1252 page the desktop program's one per byte of the code page (a code
// point the code page lacks gets its own reference). A character that no reference writes
// faithfully (U+0080..U+009F that browsers read as Windows-1252) stays as it is. keepHighBytes (a
// Windows-1252 page by the fallback alone): the code page's characters above 127 stay bytes, so
// the page stays one that is not UTF-8 and is read in the same charset again.
std::string PageReferences(std::string_view utf8, Charset charset, bool keepHighBytes = false);

} // namespace tarnwerk::cli
