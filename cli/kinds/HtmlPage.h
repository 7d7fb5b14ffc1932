// HTML pages: loaded with their charset declaration and parsed once; check gives every address a
// harvester of a given level finds, with the first level that finds it and, where protect leaves
// that place alone on purpose, the reason; protect writes references or click links.
#pragma once

#include "cli/core/Findings.h"
#include "cli/core/Page.h"
#include "cli/html/Html.h"
#include "cli/kinds/Kinds.h"
#include "cli/levels/Ladder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

const FileKind& HtmlKind();

// Findings in the order of their offsets; one per offset, with the lowest level that finds it.
// Levels from 5 up read as 4 here: running the page is the browser's work.
// parse: of page.Text(), asked for only where the levels or a finding's place need it.
// structure: where given, what the parse told of the page's structure (read here once for both).
// places: at level 0, whether the places of the findings may be read without the parse where that
// reading is exact (the findings are the same either way; the whole parse is there for comparing).
enum class PlaceReading
{
    LocalWhereExact,
    WholeParse
};
std::vector<Finding> CheckPage(const Page& page, PageParse& parse, const Reading& reading,
                               PageStructure* structure = nullptr, PlaceReading places = PlaceReading::LocalWhereExact);
std::vector<Finding> CheckPage(const Page& page, const Reading& reading);

} // namespace tarnwerk::cli
