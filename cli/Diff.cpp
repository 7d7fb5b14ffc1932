#include "cli/Diff.h"

#include <dtl/dtl.hpp>

#include <sstream>
#include <vector>

namespace tarnwerk::cli
{
namespace
{

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after)
{
    dtl::Diff<std::string, std::vector<std::string>> diff(SplitLines(before), SplitLines(after));
    diff.compose();
    diff.composeUnifiedHunks();
    std::ostringstream out;
    // As version control writes them: a/ and b/ before the path, without a leading slash of its own.
    const std::string path =
        label.substr(label.find_first_not_of('/') == std::string::npos ? 0 : label.find_first_not_of('/'));
    out << "--- a/" << path << "\n+++ b/" << path << "\n";
    diff.printUnifiedFormat(out);
    return out.str();
}

} // namespace tarnwerk::cli
