#include "cli/edge/Diff.h"

#include "cli/core/Status.h"

#include <dtl/dtl.hpp>
#include <sstream>
#include <vector>

namespace tarnwerk::cli
{
namespace
{

// A last line without its newline keeps a newline of its own as a mark (no line holds one
// otherwise): it then differs from the same line with its newline, as diff has it.
constexpr char kNoNewline = '\n';

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start) + kNoNewline);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

using Line = std::pair<std::string, dtl::elemInfo>;

void PrintLine(std::ostream& out, char mark, const std::string& line)
{
    // Bytes as they are, lone carriage returns included: patch splits lines at newlines only.
    if (!line.empty() && line.back() == kNoNewline)
        out << mark << line.substr(0, line.size() - 1) << "\n\\ No newline at end of file\n";
    else
        out << mark << line << "\n";
}

void PrintHunk(std::ostream& out, const dtl::uniHunk<Line>& hunk)
{
    out << "@@ -" << hunk.a << "," << hunk.b << " +" << hunk.c << "," << hunk.d << " @@\n";
    for (const Line& line : hunk.common[0])
        PrintLine(out, ' ', line.first);
    for (const Line& line : hunk.change)
        PrintLine(out,
                  line.second.type == dtl::SES_ADD      ? '+'
                  : line.second.type == dtl::SES_DELETE ? '-'
                                                        : ' ',
                  line.first);
    for (const Line& line : hunk.common[1])
        PrintLine(out, ' ', line.first);
}

} // namespace

std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after)
{
    dtl::Diff<std::string, std::vector<std::string>> diff(SplitLines(before), SplitLines(after));
    diff.compose();
    diff.composeUnifiedHunks();
    std::ostringstream out;
    // As version control writes them: a/ and b/ before the path, without a leading slash of its own.
    const std::size_t start = label.find_first_not_of('/');
    const std::string path = label.substr(start == std::string::npos ? 0 : start);
    out << "--- " << QuotedPath("a/" + path) << "\n+++ " << QuotedPath("b/" + path) << "\n";
    for (const dtl::uniHunk<Line>& hunk : diff.getUniHunks())
        PrintHunk(out, hunk);
    return out.str();
}

} // namespace tarnwerk::cli
