#include "cli/edge/Spans.h"

#include "cli/core/Text.h"
#include "encoder/CodePoints.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tarnwerk::cli
{
namespace
{

// A character of the file as a harvester decodes it, and how many bytes it takes.
struct Unit
{
    char32_t CodePoint = 0;
    std::size_t Length = 0;
};

// The longest reference, name or number, that a page spells out.
constexpr std::size_t kLongestReference = 40;
// Hidden text skipped between an address's characters: how often, and how much at a time.
constexpr std::size_t kHiddenSkips = 8;
constexpr std::size_t kHiddenText = 200;
// Characters of context either side of an address in the report.
constexpr std::size_t kContextCharacters = 60;

class SourceReader
{
public:
    explicit SourceReader(const Page& page) : page_(page), bytes_(page.Bytes) {}

    // The character as it stands at i (U+FFFD for a byte that is no UTF-8).
    Unit Literal(std::size_t i) const
    {
        if (page_.PageCharset == Charset::Windows1252)
            return {Windows1252ToCodePoint(static_cast<unsigned char>(bytes_[i])), 1};
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8At(bytes_, i, codePoint);
        return length == 0 ? Unit{0xFFFD, 1} : Unit{codePoint, length};
    }

    // A character reference at i ("&" there), as HTML decodes it.
    std::optional<Unit> Reference(std::size_t i) const
    {
        const std::string_view window = bytes_.substr(i, kLongestReference);
        const MappedText decoded = DecodeReferences(Identity(window, 0));
        if (decoded.Text.empty() || decoded.Offsets.size() < 2 || decoded.Text[0] == '&')
            return std::nullopt;
        char32_t codePoint = 0;
        if (DecodeUtf8At(decoded.Text, 0, codePoint) == 0)
            return std::nullopt;
        const auto next = std::find_if(decoded.Offsets.begin(), decoded.Offsets.end(),
                                       [](std::uint32_t offset) { return offset != 0; });
        return Unit{codePoint, next == decoded.Offsets.end() ? window.size() : *next};
    }

    // %HH escapes at i, as many as one UTF-8 character takes.
    std::optional<Unit> PercentEscape(std::size_t i) const
    {
        std::string decoded;
        std::size_t at = i;
        while (decoded.size() < 4 && at + 2 < bytes_.size() && bytes_[at] == '%' && HexValue(bytes_[at + 1]) >= 0 &&
               HexValue(bytes_[at + 2]) >= 0)
        {
            decoded.push_back(static_cast<char>(HexValue(bytes_[at + 1]) * 16 + HexValue(bytes_[at + 2])));
            at += 3;
            char32_t codePoint = 0;
            if (DecodeUtf8At(decoded, 0, codePoint) == decoded.size())
                return Unit{codePoint, at - i};
        }
        return std::nullopt;
    }

    // A script's or a style sheet's escape at i ("\" there) that gives expected: \xHH, \uHHHH,
    // \u{H...}, CSS's \H... with its optional space, or the character itself after the backslash.
    std::optional<Unit> Escape(std::size_t i, char32_t expected) const
    {
        const auto hex = [&](std::size_t from, std::size_t most, std::size_t& used) {
            char32_t value = 0;
            used = 0;
            while (used < most && from + used < bytes_.size() && HexValue(bytes_[from + used]) >= 0)
                value = value * 16 + static_cast<char32_t>(HexValue(bytes_[from + used++]));
            return value;
        };
        if (i + 1 >= bytes_.size())
            return std::nullopt;
        const char next = bytes_[i + 1];
        std::size_t used = 0;
        if (next == 'x' && hex(i + 2, 2, used) == expected && used == 2)
            return Unit{expected, 4};
        if (next == 'u' && i + 2 < bytes_.size() && bytes_[i + 2] == '{')
        {
            const char32_t value = hex(i + 3, 6, used);
            if (used > 0 && value == expected && i + 3 + used < bytes_.size() && bytes_[i + 3 + used] == '}')
                return Unit{expected, used + 4};
        }
        if (next == 'u' && hex(i + 2, 4, used) == expected && used == 4)
            return Unit{expected, 6};
        if (hex(i + 1, 6, used) == expected && used > 0)
        {
            std::size_t length = used + 1;
            if (i + length < bytes_.size() && (bytes_[i + length] == ' ' || bytes_[i + length] == '\t'))
                ++length;
            return Unit{expected, length};
        }
        const Unit plain = Literal(i + 1);
        if (plain.CodePoint == expected)
            return Unit{expected, plain.Length + 1};
        return std::nullopt;
    }

    // The character at i as it stands or as a character reference.
    Unit Decoded(std::size_t i) const
    {
        if (bytes_[i] == '&')
            if (const std::optional<Unit> reference = Reference(i))
                return *reference;
        return Literal(i);
    }

    // A %HH escape whose characters may be references themselves ("&#37;&#52;&#48;" is "%40").
    std::optional<Unit> ReferencedEscape(std::size_t i) const
    {
        const Unit percent = Decoded(i);
        std::size_t at = i + percent.Length;
        if (percent.CodePoint != '%' || at >= bytes_.size())
            return std::nullopt;
        const Unit high = Decoded(at);
        at += high.Length;
        if (high.CodePoint > 0x7F || HexValue(static_cast<char>(high.CodePoint)) < 0 || at >= bytes_.size())
            return std::nullopt;
        const Unit low = Decoded(at);
        at += low.Length;
        if (low.CodePoint > 0x7F || HexValue(static_cast<char>(low.CodePoint)) < 0)
            return std::nullopt;
        const auto value = static_cast<char32_t>(HexValue(static_cast<char>(high.CodePoint)) * 16 +
                                                 HexValue(static_cast<char>(low.CodePoint)));
        return Unit{value, at - i};
    }

    // The unit at i that reads as expected, if the bytes there read so.
    std::optional<Unit> Matching(std::size_t i, char32_t expected) const
    {
        const Unit plain = Literal(i);
        if (plain.CodePoint == expected)
            return plain;
        std::optional<Unit> unit;
        if (bytes_[i] == '&')
            unit = Reference(i);
        else if (bytes_[i] == '%')
            unit = PercentEscape(i);
        else if (bytes_[i] == '\\')
            unit = Escape(i, expected);
        if (unit && unit->CodePoint == expected)
            return unit;
        if (expected < 0x80)
            if (const std::optional<Unit> escape = ReferencedEscape(i); escape && escape->CodePoint == expected)
                return escape;
        return std::nullopt;
    }

    // Where a tag or comment that begins at i ends, if one does there.
    std::optional<std::size_t> TagEnd(std::size_t i) const
    {
        if (bytes_[i] != '<' || i + 1 >= bytes_.size())
            return std::nullopt;
        const char next = bytes_[i + 1];
        const bool tag = next == '/' || next == '!' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (!tag)
            return std::nullopt;
        const std::size_t close = bytes_.find('>', i);
        return close == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(close + 1);
    }

    // One past the last byte of address as the bytes from offset spell it.
    // betweenTags: the harvester reads the text (level 3 and up), so tags and hidden text may stand
    // between the address's characters.
    std::size_t End(std::size_t offset, std::string_view address, bool betweenTags) const
    {
        std::size_t i = offset;
        std::size_t end = offset;
        std::size_t skips = 0;
        for (std::size_t k = 0; k < address.size() && i < bytes_.size();)
        {
            char32_t expected = 0;
            const std::size_t length = DecodeUtf8At(address, k, expected);
            if (length == 0)
                break;
            if (const std::optional<Unit> unit = Matching(i, expected))
            {
                i += unit->Length;
                end = i;
                k += length;
            }
            else if (const std::optional<std::size_t> after = TagEnd(i); after && k > 0 && betweenTags)
            {
                i = *after;
            }
            else if (const std::size_t tag = bytes_.find('<', i); k > 0 && betweenTags && skips++ < kHiddenSkips &&
                                                                  tag != std::string_view::npos &&
                                                                  tag - i <= kHiddenText)
            {
                // Text a reader does not see (a hidden element's) between the address's characters.
                i = tag;
            }
            else
            {
                break;
            }
        }
        // At least the address's first byte, whatever the bytes there spell.
        return std::max(end, std::min(offset + 1, bytes_.size()));
    }

    // The bytes of [from, to) in UTF-8, tabs and other controls as spaces.
    std::string Shown(std::size_t from, std::size_t to) const
    {
        std::string text;
        for (std::size_t i = from; i < to;)
        {
            const Unit unit = Literal(i);
            const bool control = unit.CodePoint < 0x20 || (unit.CodePoint >= 0x7F && unit.CodePoint < 0xA0);
            AppendUtf8(text, control ? U' ' : unit.CodePoint);
            i += unit.Length;
        }
        return text;
    }

    // Where the line holding offset begins and ends (before its line break).
    std::pair<std::size_t, std::size_t> LineAround(std::size_t offset) const
    {
        const auto& starts = page_.LineStarts;
        const auto next = std::upper_bound(starts.begin(), starts.end(), static_cast<std::uint32_t>(offset));
        const std::size_t begin = *(next - 1);
        std::size_t end = next == starts.end() ? bytes_.size() : *next;
        while (end > begin && (bytes_[end - 1] == '\n' || bytes_[end - 1] == '\r'))
            --end;
        return {begin, end};
    }

    // count characters back from offset, not before floor.
    std::size_t Back(std::size_t offset, std::size_t floor, std::size_t count) const
    {
        std::size_t i = offset;
        while (count > 0 && i > floor)
        {
            --i;
            if (page_.PageCharset == Charset::Utf8)
                while (i > floor && (static_cast<unsigned char>(bytes_[i]) & 0xC0) == 0x80)
                    --i;
            --count;
        }
        return i;
    }

    // count characters on from offset, not past ceiling.
    std::size_t On(std::size_t offset, std::size_t ceiling, std::size_t count) const
    {
        std::size_t i = offset;
        for (; count > 0 && i < ceiling; --count)
            i = std::min(ceiling, i + Literal(i).Length);
        return i;
    }

private:
    const Page& page_;
    std::string_view bytes_;
};

} // namespace

std::vector<FindingSpan> SpansOf(const Page& page, const std::vector<Finding>& findings, bool withContext)
{
    const SourceReader reader(page);
    std::vector<FindingSpan> spans(findings.size());
    Locator locator(page);
    for (std::size_t k = 0; k < findings.size(); ++k)
    {
        const Finding& finding = findings[k];
        if (!finding.Located || finding.Offset >= page.Bytes.size())
            continue;
        FindingSpan& span = spans[k];
        // A written-out address ("name [at] example [dot] org") stands in the file as it is written out.
        const std::string& written = finding.WrittenOut.empty() ? finding.Address : finding.WrittenOut;
        span.End = static_cast<std::uint32_t>(reader.End(finding.Offset, written, finding.Level >= Level::TextContent));
        span.EndPosition = locator.At(span.End);
        if (!withContext)
            continue;
        const auto [lineBegin, lineEnd] = reader.LineAround(finding.Offset);
        const std::size_t markEnd = std::min<std::size_t>(span.End, lineEnd);
        const std::size_t from = reader.Back(finding.Offset, lineBegin, kContextCharacters);
        const std::size_t to = reader.On(markEnd, lineEnd, kContextCharacters);
        span.Before = (from > lineBegin ? "…" : "") + reader.Shown(from, finding.Offset);
        span.Written = reader.Shown(finding.Offset, markEnd);
        span.After = reader.Shown(markEnd, to) + (to < lineEnd ? "…" : "");
    }
    return spans;
}

} // namespace tarnwerk::cli
