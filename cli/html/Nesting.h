// What a page's nesting costs the HTML parser. Its work for some tags grows with the depth of the
// open elements: a block's start tag looks through them for a paragraph to close, an end tag that
// matches no open element looks through all of them, and a formatting element (b, font, ...) goes
// through the formatting elements open before it. So 300,000 nested sections take minutes where a
// flat page of the same size takes half a second. Browsers bound it by nesting no deeper than 512;
// this parser cannot be told to, so such a page is found beforehand, by a scan of its tags, and
// left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwerk::cli
{

// The parser's steps through open elements that a page may cost: a small multiple of its size
// (a flat page takes about one per byte), and never less than some milliseconds' worth.
std::uint64_t NestingBudget(std::size_t bytes);

// The offset of the tag at which the parser's steps through open elements, as the scan estimates
// them, pass NestingBudget; none for a page within it. The estimate follows the parser where it
// matters (void elements, raw text, comments, paragraphs and list items closed by the next one,
// end tags of open elements) and counts every walk to the bottom, which the parser may stop
// earlier (at a table, say): an ordinary page stays far below the budget, however it is written.
std::optional<std::uint32_t> NestingPastBudget(std::string_view html);

} // namespace tarnwerk::cli
