// Before a file is read level by level: whether its bytes can hold an address that a harvester up
// to a level finds at all. Every address holds an "@", and the levels 0 to 2 decode a few forms of
// it (and of the "%" of a mailto: escape): where the bytes hold none of them, no finding is possible
// and the file needs no decoding and no parse. The forms are listed in one table, each with the
// lowest level that decodes it and the decodings it belongs to: a level that decodes a new form
// needs its line there, or this check would skip files that level reads.
#pragma once

#include "cli/core/Findings.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace tarnwerk::cli
{

// What a kind's levels 1 and 2 decode before the pattern reads.
enum class Decoding
{
    Plain,  // nothing at level 1; the mailto: escapes as they stand at level 2 (plain text)
    Page,   // HTML character references (pages)
    Feed,   // XML: the parser's character references, then the carried HTML's references
    Script, // backslash escapes of scripts and JSON strings
    Style   // backslash escapes of style sheets
};

// False only where no harvester up to maxLevel can find an address in bytes decoded as decoding says:
// none of the forms of "@" (from level 2 on, of "%" too) that those levels decode stands in them.
// Level 3 and up read text that no byte test can rule out (written-out forms, worked-out script
// constants): always true there.
// decodedAt: where given, whether the file's own parser decodes a reference at an offset (an XML
// parser decodes none in CDATA or a comment); where not, every one counts.
bool MayHoldAddress(std::string_view bytes, Level maxLevel, Decoding decoding,
                    const std::function<bool(std::size_t)>& decodedAt = {});

} // namespace tarnwerk::cli
