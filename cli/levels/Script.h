// What a harvester with a JavaScript parser reads out of an inline script without running it: the
// string constants, with variables assigned from them, "+" joins, template strings and
// String.fromCharCode worked out. Nothing is executed; whatever is not a constant ends a join.
#pragma once

#include "cli/core/Text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// Every constant string the script's expressions fold to, each character tied to the source byte
// where its literal character, escape or char code begins (script text begins at offset base).
// The old "<!--" and "-->" lines of inline scripts are read as the comments they are. A constant
// holding a mailto: URL comes a second time with the URL's %HH escapes decoded.
std::vector<MappedText> FoldScriptConstants(std::string_view script, std::uint32_t base);

// The one reader of a script's string escapes, for the inline scripts' strings and templates as for
// a script file or a JSON string read whole: the escape whose backslash stands at text[at] appended
// to out, every byte of it at offset; gives the bytes it takes. \n and the other one-letter escapes,
// \xHH, \uHHHH (a surrogate pair of two escapes joined, a lone surrogate read as U+FFFD),
// \u{H...} (any number of digits up to U+10FFFF), legacy octal \0 to \377, a line continuation
// (a backslash before CR, LF, CR LF, U+2028 or U+2029) adding nothing, and a backslash before any
// other character (a malformed \x or \u included) standing for that character. A backslash that
// ends the text adds nothing.
std::size_t ReadScriptEscape(std::string_view text, std::size_t at, std::uint32_t offset, MappedText& out);

// The escapes of text decoded wherever they stand, as a harvester that unescapes a script file
// without parsing it reads them (ReadScriptEscape); offsets from base.
MappedText DecodeScriptEscapes(std::string_view text, std::uint32_t base);

} // namespace tarnwerk::cli
