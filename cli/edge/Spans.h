// Where an address stands in a file's bytes from its first byte to its last, and the line around
// it: what the machine-read forms (SARIF, GitHub's annotations) mark and what the report shows.
#pragma once

#include "cli/core/Findings.h"
#include "cli/core/Page.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

struct FindingSpan
{
    std::uint32_t End = 0;  // one past the last byte of the address as written
    LineColumn EndPosition; // of End: the column after the address's last character
    // With the context only: the address's line in UTF-8, cut to some characters either side of the
    // address, as the text before it, the address as written, and the text after it.
    std::string Before;
    std::string Written;
    std::string After;
};

// The span of each finding (an empty one for an address no place in the file holds). The address
// is followed through the bytes as the harvester read them: a character as it stands, a character
// reference, a %HH escape, a script's or a style sheet's escape, tags between its characters.
// Where the bytes spell it no further (a script joining parts), the span ends after the last
// character that matched.
std::vector<FindingSpan> SpansOf(const Page& page, const std::vector<Finding>& findings, bool withContext);

} // namespace tarnwerk::cli
