#include "cli/levels/Ladder.h"

#include "cli/levels/Addresses.h"

#include <algorithm>

namespace tarnwerk::cli
{

Finding FoundAt(std::uint32_t offset, std::string address, Level level, const char* leftAlone)
{
    Finding finding;
    finding.Offset = offset;
    finding.Address = std::move(address);
    finding.Level = level;
    finding.LeftAlone = leftAlone;
    return finding;
}

void CollectAddresses(const MappedText& text, bool unicode, Level level, const char* leftAlone,
                      std::vector<Finding>& out)
{
    for (const AddressMatch& match : FindAddresses(text.Text, unicode))
        out.push_back(FoundAt(text.Offsets[match.Begin], text.Text.substr(match.Begin, match.End - match.Begin), level,
                              leftAlone));
}

void CollectAddresses(std::string_view bytes, std::uint32_t base, bool unicode, Level level, const char* leftAlone,
                      std::vector<Finding>& out)
{
    const std::vector<AddressMatch> matches = FindAddresses(bytes, unicode);
    out.reserve(out.size() + matches.size());
    for (const AddressMatch& match : matches)
        out.push_back(FoundAt(static_cast<std::uint32_t>(base + match.Begin),
                              std::string(bytes.substr(match.Begin, match.End - match.Begin)), level, leftAlone));
}

std::vector<Finding> SettleFindings(const Page& page, std::vector<Finding> found)
{
    std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Level < b.Level;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Finding& a, const Finding& b) { return a.Offset == b.Offset; }),
                found.end());
    Locator locator(page);
    for (Finding& finding : found)
        finding.Position = locator.At(finding.Offset);
    return found;
}

} // namespace tarnwerk::cli
