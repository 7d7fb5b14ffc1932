// A unified diff of two texts, as version control writes it.
#pragma once

#include <string>

namespace tarnwerk::cli
{

// "--- a/label", "+++ b/label" and the hunks; label without a leading slash of its own, quoted
// where it must be (QuotedPath). A text without a final newline ends in "\ No newline at end of
// file", so that patch gives back the bytes exactly.
std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after);

} // namespace tarnwerk::cli
