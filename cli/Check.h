// check: every address a harvester of a given level finds in a page, with the first level that
// finds it and, where protect leaves that place alone on purpose, the reason.
#pragma once

#include "cli/Html.h"
#include "cli/Page.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

// The harvesters, each reading what the one before it reads and more.
enum Level
{
    kRawSource = 0,      // the page's bytes
    kReferences = 1,     // character references decoded
    kMailtoEscapes = 2,  // and %HH escapes of mailto: URLs
    kTextContent = 3,    // the text a text extractor gives (a text of its own, not the source)
    kScriptConstants = 4 // the constants of inline scripts worked out
};
constexpr int kHighestLevel = 4;

struct Finding
{
    std::uint32_t Offset = 0; // in the file's bytes: the first byte that contributes to the address
    LineColumn Position;
    std::string Address; // UTF-8, as the harvester reads it
    int Level = 0;
    Place Where = Place::Text;
};

// Findings in the order of their offsets; one per offset, with the lowest level that finds it.
std::vector<Finding> CheckPage(const Page& page, int maxLevel);

} // namespace tarnwerk::cli
