#include "cli/levels/Ladder.h"

#include "cli/levels/WrittenOut.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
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

// Whether a "mailto:" (in any case) in text is followed by a "%" before its URL ends (a quote,
// "<", ">" or white space), which DecodeMailtoEscapes would decode.
bool HasMailtoEscape(std::string_view text)
{
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 1))
    {
        if (at < 6 || !EqualsIgnoringCase(text.substr(at - 6, 6), "mailto"))
            continue;
        const std::size_t end = text.find_first_of("\"'<> \t\n\r\f", at);
        if (text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at).find('%') !=
            std::string_view::npos)
            return true;
    }
    return false;
}

// Whether text holds a %HH escape.
bool HoldsEscape(std::string_view text)
{
    for (std::size_t at = text.find('%'); at != std::string_view::npos && at + 2 < text.size();
         at = text.find('%', at + 1))
    {
        if (HexValue(text[at + 1]) >= 0 && HexValue(text[at + 2]) >= 0)
            return true;
    }
    return false;
}

} // namespace

MappedText DecodeReferencesOf(std::string_view text, std::uint32_t base)
{
    return DecodeReferences(Identity(text, base));
}

// The same address at an offset where a level no higher found it first is one Settle drops: it
// is not kept, as a file of many addresses would hold each once for every level that reads it.
bool Ladder::Fresh(std::uint32_t offset, std::string_view address, Level level)
{
    const auto [at, fresh] = first_.emplace(offset, found_.size());
    return fresh || found_[at->second].Address != address || level < found_[at->second].Level;
}

void Ladder::Read(Level level, const MappedText& text)
{
    if (!Reads(level))
        return;
    for (const AddressMatch& match : FindRealAddresses(text.Text, unicode_, reading_.Pattern))
        if (Fresh(text.Offsets[match.Begin], std::string_view(text.Text).substr(match.Begin, match.End - match.Begin),
                  level))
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
        if (Fresh(static_cast<std::uint32_t>(base + match.Begin), bytes.substr(match.Begin, match.End - match.Begin),
                  level))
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
    // Level 2 reads more only where a mailto: URL holds an escape (a copy of a feed's text spared).
    if (Reads(Level::MailtoEscapes) && HasMailtoEscape(decoded.Text))
        Read(Level::MailtoEscapes, DecodeMailtoEscapes(decoded));
}

void Ladder::ReadWrittenOut(Level level, const MappedText& text)
{
    if (!Reads(level))
        return;
    for (WrittenOutAddress& written : FindWrittenOutAddresses(text.Text, unicode_, reading_.Pattern))
    {
        Finding finding = FoundAt(text.Offsets[written.Begin], std::move(written.Address), level);
        finding.WrittenOut = std::move(written.Written);
        found_.push_back(std::move(finding));
    }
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
    first_.clear();
    std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Level < b.Level;
    });
    // A mailto: URL's local part written as %HH escapes matches the pattern as it stands (the
    // pattern takes "%"), but that is not the address: where level 2 reads another address at the
    // offset, that one is the finding, at level 2.
    for (std::size_t i = 0; i < found.size();)
    {
        std::size_t end = i + 1;
        while (end < found.size() && found[end].Offset == found[i].Offset)
            ++end;
        for (std::size_t k = i + 1; k < end && HoldsEscape(found[i].Address); ++k)
        {
            if (found[k].Level == Level::MailtoEscapes && found[k].Address != found[i].Address)
            {
                std::swap(found[i], found[k]);
                break;
            }
        }
        i = end;
    }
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
