#include "cli/protect/Split.h"

#include "cli/core/Text.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/References.h"

#include <algorithm>
#include <unordered_map>

namespace tarnwerk::cli
{
namespace
{

// Whether the "&" at text[at] begins a reference that stands for "@": a numeric one of the value
// 64, decimal or hexadecimal with any number of leading zeros, or &commat (in any case).
bool BeginsAtSignReference(std::string_view text, std::size_t at)
{
    std::size_t i = at + 1;
    if (i >= text.size() || text[i] != '#')
        return EqualsIgnoringCase(text.substr(i, 6), "commat");
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    i += hex ? 1 : 0;
    const auto digit = [&](std::size_t k) {
        if (k >= text.size())
            return -1;
        if (hex)
            return HexValue(text[k]);
        return text[k] >= '0' && text[k] <= '9' ? text[k] - '0' : -1;
    };
    while (digit(i) == 0)
        ++i;
    int value = 0;
    for (int n = 0; n < 3 && digit(i) >= 0; ++n, ++i)
        value = value * (hex ? 16 : 10) + digit(i);
    return value == 64 && digit(i) < 0;
}

// Where text holds an "@" or a reference that stands for one.
std::vector<std::uint32_t> AtSigns(std::string_view text)
{
    std::vector<std::uint32_t> at;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '@' || (text[i] == '&' && BeginsAtSignReference(text, i)))
            at.push_back(static_cast<std::uint32_t>(i));
    }
    return at;
}

// Whether some "@" of a text node stands in no address read within that node.
bool HoldsLoneAtSign(const PageStructure& structure, std::string_view text, bool unicode)
{
    std::unordered_map<const Span*, std::vector<AddressMatch>> read; // offsets in the page's text
    for (const std::uint32_t at : AtSigns(text))
    {
        const Span* span = Holding(structure.Spans, at);
        if (span == nullptr || span->Where != Place::Text || PlaceOf(structure, at) != Place::Text)
            continue;
        auto found = read.find(span);
        if (found == read.end())
        {
            const MappedText shown =
                DecodeReferences(Identity(text.substr(span->Begin, span->End - span->Begin), span->Begin));
            std::vector<AddressMatch> matches;
            for (const AddressMatch& match : FindRealAddresses(shown.Text, unicode))
                matches.push_back({shown.Offsets[match.Begin],
                                   match.End < shown.Offsets.size() ? shown.Offsets[match.End] : span->End});
            found = read.emplace(span, std::move(matches)).first;
        }
        const bool taken = std::any_of(found->second.begin(), found->second.end(),
                                       [&](const AddressMatch& m) { return at >= m.Begin && at < m.End; });
        if (!taken)
            return true;
    }
    return false;
}

// The end in the source of the character (as decoded) that begins at offset, inside span.
std::uint32_t CharacterEnd(std::string_view text, const Span& span, std::uint32_t offset)
{
    const std::uint32_t most = std::min<std::uint32_t>(span.End - offset, 40);
    const MappedText shown = DecodeReferences(Identity(text.substr(offset, most), offset));
    std::size_t length = 0;
    char32_t c = 0;
    length = shown.Text.empty() ? 0 : DecodeUtf8At(shown.Text, 0, c);
    if (length == 0)
        length = 1;
    return length < shown.Offsets.size() ? shown.Offsets[length] : offset + most;
}

bool IsVoid(std::string_view name)
{
    for (const char* v :
         {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"})
        if (name == v)
            return true;
    return false;
}

// Whether a stretch of markup between two pieces opens and closes its own inline elements only.
bool HoldsWholeElements(std::string_view gap, std::vector<std::string>& open)
{
    for (std::size_t i = 0; i < gap.size();)
    {
        if (gap[i] != '<')
        {
            ++i;
            continue;
        }
        if (gap.compare(i, 4, "<!--") == 0)
        {
            const std::size_t end = gap.find("-->", i + 4);
            if (end == std::string_view::npos)
                return false;
            i = end + 3;
            continue;
        }
        const std::size_t end = gap.find('>', i);
        if (end == std::string_view::npos)
            return false;
        const bool closing = i + 1 < gap.size() && gap[i + 1] == '/';
        std::size_t name = i + (closing ? 2 : 1);
        std::size_t nameEnd = name;
        while (nameEnd < end && gap[nameEnd] != ' ' && gap[nameEnd] != '/' && gap[nameEnd] != '\t' &&
               gap[nameEnd] != '\n' && gap[nameEnd] != '\r' && gap[nameEnd] != '\f')
            ++nameEnd;
        const std::string tag = AsciiLower(gap.substr(name, nameEnd - name));
        // A link cannot stand inside a link; a script's or a style's text is no markup.
        if (tag.empty() || tag == "a" || tag == "script" || tag == "style" || tag == "textarea" || tag == "template")
            return false;
        if (closing)
        {
            if (open.empty() || open.back() != tag)
                return false;
            open.pop_back();
        }
        else if (!IsVoid(tag) && gap[end - 1] != '/')
        {
            open.push_back(tag);
        }
        i = end + 1;
    }
    return true;
}

} // namespace

std::string PieceAsReferences(std::string_view text, const Span& piece, Charset charset)
{
    const MappedText shown = DecodeReferences(Identity(text.substr(piece.Begin, piece.End - piece.Begin), piece.Begin));
    std::string out;
    for (std::size_t i = 0; i < shown.Text.size();)
    {
        const std::uint32_t at = shown.Offsets[i];
        std::size_t next = i + 1;
        if (text[at] == '&')
        {
            while (next < shown.Text.size() && shown.Offsets[next] == at)
                ++next;
            const std::uint32_t end = next < shown.Text.size() ? shown.Offsets[next] : piece.End;
            out.append(text.substr(at, end - at));
        }
        else
        {
            char32_t c = 0;
            const std::size_t length = DecodeUtf8At(shown.Text, i, c);
            next = i + (length == 0 ? 1 : length);
            out.append(PageReferences(std::string_view(shown.Text).substr(i, next - i), charset));
        }
        i = next;
    }
    return out;
}

std::vector<Span> PiecesOutside(const std::vector<Span>& pieces, const std::vector<Span>& taken)
{
    std::vector<Span> outside;
    for (Span piece : pieces)
    {
        for (const Span& t : taken)
        {
            if (t.End <= piece.Begin || piece.Begin >= piece.End)
                continue;
            if (t.Begin >= piece.End)
                break;
            if (t.Begin > piece.Begin)
                outside.push_back({piece.Begin, t.Begin, piece.Where});
            piece.Begin = std::min(piece.End, t.End);
        }
        if (piece.Begin < piece.End)
            outside.push_back(piece);
    }
    return outside;
}

bool MayHoldSplitAddresses(std::string_view text, bool unicode)
{
    // Where AtSigns finds them, by the library's search for "@" and "&" (a protected page holds
    // thousands of references, a few of them "@").
    std::vector<std::uint32_t> atSigns;
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1))
        atSigns.push_back(static_cast<std::uint32_t>(at));
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1))
    {
        if (BeginsAtSignReference(text, at))
            atSigns.push_back(static_cast<std::uint32_t>(at));
    }
    for (const std::uint32_t at : atSigns)
    {
        std::size_t begin = at;
        while (begin > 0 && text[begin - 1] != '<' && text[begin - 1] != '>')
            --begin;
        std::size_t end = at;
        while (end < text.size() && text[end] != '<' && text[end] != '>')
            ++end;
        const MappedText shown =
            DecodeReferences(Identity(text.substr(begin, end - begin), static_cast<std::uint32_t>(begin)));
        const std::vector<AddressMatch> matches = FindRealAddresses(shown.Text, unicode);
        const bool taken = std::any_of(matches.begin(), matches.end(), [&](const AddressMatch& m) {
            const std::uint32_t mEnd =
                m.End < shown.Offsets.size() ? shown.Offsets[m.End] : static_cast<std::uint32_t>(end);
            return at >= shown.Offsets[m.Begin] && at < mEnd;
        });
        if (!taken)
            return true;
    }
    return false;
}

std::vector<SplitAddress> FindSplitAddresses(const ParsedHtml& html, const PageStructure& structure,
                                             std::string_view text, bool unicode)
{
    std::vector<SplitAddress> split;
    if (!HoldsLoneAtSign(structure, text, unicode))
        return split;
    const PageStructure read = ReadStructure(html, true);
    const MappedText& visible = read.VisibleText;
    for (const AddressMatch& match : FindRealAddresses(visible.Text, unicode))
    {
        SplitAddress address;
        address.Address = visible.Text.substr(match.Begin, match.End - match.Begin);
        bool inText = true;
        const Span* last = nullptr;
        std::uint32_t lastEnd = 0;
        for (std::size_t i = match.Begin; i < match.End && inText;)
        {
            const std::uint32_t offset = visible.Offsets[i];
            const Span* span = Holding(read.Spans, offset);
            inText = span != nullptr && span->Where == Place::Text && PlaceOf(read, offset) == Place::Text;
            if (!inText)
                break;
            // A piece is what stands in one text node. Where a node's characters do not follow each
            // other in the source (a stray end tag the parser drops from its text), the reading of
            // the node is not sure enough to write it piece by piece: such an address is left.
            if (span == last && offset != lastEnd)
            {
                inText = false;
                break;
            }
            if (span != last)
                address.Pieces.push_back({offset, offset, Place::Text});
            lastEnd = CharacterEnd(text, *span, offset);
            address.Pieces.back().End = lastEnd;
            last = span;
            char32_t c = 0;
            const std::size_t length = DecodeUtf8At(visible.Text, i, c);
            i += length == 0 ? 1 : length;
        }
        if (!inText || address.Pieces.size() < 2)
            continue;
        std::vector<std::string> open;
        address.Whole = true;
        for (std::size_t k = 0; k + 1 < address.Pieces.size() && address.Whole; ++k)
        {
            const std::uint32_t from = address.Pieces[k].End;
            const std::uint32_t to = address.Pieces[k + 1].Begin;
            address.Whole = from <= to && HoldsWholeElements(text.substr(from, to - from), open);
        }
        address.Whole = address.Whole && open.empty();
        split.push_back(std::move(address));
    }
    return split;
}

} // namespace tarnwerk::cli
