// A unified diff of two texts, as version control writes it.
#pragma once

#include <string>

namespace tarnwerk::cli
{

// "--- a/label", "+++ b/label" and the hunks; label without a leading slash of its own.
std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after);

} // namespace tarnwerk::cli
