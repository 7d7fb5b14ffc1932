#include "cli/levels/Ladder.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace tarnwerk::cli
{
namespace
{

Finding FoundAt(std::uint32_t offset, std::string address, Level level)
{
    Finding finding;
    finding.Offset = offset;
    finding.Address = std::move(address);
    finding.Level = level;
    return finding;
}

} // namespace

MappedText DecodeReferencesOf(std::string_view text, std::uint32_t base)
{
    return DecodeReferences(Identity(text, base));
}

void Ladder::Read(Level level, const MappedText& text)
{
    if (!Reads(level))
        return;
    for (const AddressMatch& match : FindRealAddresses(text.Text, unicode_, reading_.Pattern))
        found_.push_back(
            FoundAt(text.Offsets[match.Begin], text.Text.substr(match.Begin, match.End - match.Begin), level));
}

void Ladder::Read(Level level, std::string_view bytes, std::uint32_t base)
{
    if (!Reads(level))
        return;
    const std::vector<AddressMatch> matches = FindRealAddresses(bytes, unicode_, reading_.Pattern);
    found_.reserve(found_.size() + matches.size());
    for (const AddressMatch& match : matches)
        found_.push_back(FoundAt(static_cast<std::uint32_t>(base + match.Begin),
                                 std::string(bytes.substr(match.Begin, match.End - match.Begin)), level));
}

void Ladder::ReadLowLevels(std::string_view bytes, std::uint32_t base, LevelOneDecoder decodeLevelOne)
{
    Read(Level::RawSource, bytes, base);
    if (!Reads(Level::References) || (decodeLevelOne == nullptr && !Reads(Level::MailtoEscapes)))
        return;
    const MappedText decoded = decodeLevelOne != nullptr ? decodeLevelOne(bytes, base) : Identity(bytes, base);
    if (decodeLevelOne != nullptr)
        Read(Level::References, decoded);
    if (Reads(Level::MailtoEscapes))
        Read(Level::MailtoEscapes, DecodeMailtoEscapes(decoded));
}

void Ladder::Add(Finding finding)
{
    placed_.push_back(std::move(finding));
}

std::vector<Finding> Ladder::Settle(const Page& page, const std::function<void(Finding&)>& place)
{
    if (place)
        std::for_each(found_.begin(), found_.end(), place);
    std::vector<Finding> found = std::move(placed_);
    found.insert(found.end(), std::make_move_iterator(found_.begin()), std::make_move_iterator(found_.end()));
    placed_.clear();
    found_.clear();
    std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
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

void JoinShownAddresses(const std::vector<std::string>& shown, std::vector<Finding>& findings)
{
    std::unordered_set<std::string> known;
    for (const Finding& finding : findings)
        known.insert(finding.Address);
    for (const std::string& address : shown)
    {
        if (!known.insert(address).second)
            continue;
        Finding finding;
        finding.Address = address;
        finding.Level = Level::PageRun;
        finding.Located = false;
        findings.push_back(std::move(finding));
    }
}

} // namespace tarnwerk::cli
