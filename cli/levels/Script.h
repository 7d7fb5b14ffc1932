// What a harvester with a JavaScript parser reads out of an inline script without running it: the
// string constants, with variables assigned from them, "+" joins, template strings and
// String.fromCharCode worked out. Nothing is executed; whatever is not a constant ends a join.
#pragma once

#include "cli/core/Text.h"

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

} // namespace tarnwerk::cli
