// Where a few offsets of a page stand, read from the page's start by the tokenizer's states alone
// (text, tags and their attributes, comments, the text of script, style and title), without
// building the tree: what check needs at level 0 to name the places of its findings.
#pragma once

#include "cli/html/Html.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// The spans and email_off regions of text up to the last of offsets (sorted), such that PlaceOf
// gives each of offsets the place ReadStructure's would; nothing where the reading cannot be sure
// of that: an element other than the plain ones (foreign content, noscript, template, select,
// textarea, a raw text element, a form control, ...), a script with a type, a script holding
// "<!--", a script, style or title holding "<![CDATA[", a tag or comment it does not read plainly (back-to-back
// comments among them), a NUL, an offset in an href, in the tag of an element the tree builder may drop or merge (html,
// head, body, the table's) or in one of data-tarnwerk-ignore. The other parts of the structure stay empty.
std::optional<PageStructure> ReadPlacesLocally(std::string_view text, const std::vector<std::uint32_t>& offsets);

} // namespace tarnwerk::cli
