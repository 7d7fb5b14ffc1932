// The harvesters' ladder as every kind of file feeds it: addresses found by a level at offsets of
// the file's bytes, then settled into one finding per offset with the lowest level that reads it.
#pragma once

#include "cli/core/Findings.h"
#include "cli/core/Page.h"
#include "cli/core/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// For the kinds' rooms: an address a level found at an offset of the file's bytes, not yet located.
Finding FoundAt(std::uint32_t offset, std::string address, Level level, const char* leftAlone);

// Every address the pattern finds in text (offsets in the file's bytes), as found by level.
void CollectAddresses(const MappedText& text, bool unicode, Level level, const char* leftAlone,
                      std::vector<Finding>& out);

// The same in raw bytes, byte i standing at base + i: level 0 reads a file as it is, without a
// copy of it tied to its offsets.
void CollectAddresses(std::string_view bytes, std::uint32_t base, bool unicode, Level level, const char* leftAlone,
                      std::vector<Finding>& out);

// What the levels found, settled: in the order of offsets, one per offset with the lowest level
// that finds it, each with its line and column.
std::vector<Finding> SettleFindings(const Page& page, std::vector<Finding> found);

} // namespace tarnwerk::cli
