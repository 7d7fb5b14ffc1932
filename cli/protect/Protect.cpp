#include "cli/protect/Protect.h"

#include "cli/core/Text.h"
#include "cli/html/Html.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/Split.h"
#include "encoder/CodePoints.h"
#include "encoder/Encoder.h"

#include <algorithm>
#include <cstdint>

namespace tarnwerk::cli
{
namespace
{

// Browsers replace the references 128..159 by Windows-1252 characters where that code page has
// one; those code points cannot be written as references.
bool RemappedByBrowsers(char32_t codePoint)
{
    return IsC1Control(codePoint) && Windows1252ToCodePoint(static_cast<unsigned char>(codePoint)) != codePoint;
}

} // namespace

std::string PageReferences(std::string_view utf8, Charset charset, bool keepHighBytes)
{
    std::string out;
    out.reserve(6 * utf8.size());
    for (std::size_t i = 0; i < utf8.size();)
    {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8At(utf8, i, codePoint);
        if (length == 0)
        {
            // Not UTF-8: the browser reads U+FFFD there.
            AppendCodePointRef(out, 0xFFFD);
            ++i;
            continue;
        }
        if (charset == Charset::Windows1252)
        {
            const int byte = CodePointToWindows1252(codePoint);
            if (byte >= 0x80 && keepHighBytes)
                out.push_back(static_cast<char>(byte));
            else if (byte >= 0)
                out.append(EncodeCharRefs(std::string(1, static_cast<char>(byte))));
            else
                AppendCodePointRef(out, codePoint);
        }
        else if (RemappedByBrowsers(codePoint))
        {
            out.append(utf8.substr(i, length));
        }
        else
        {
            AppendCodePointRef(out, codePoint);
        }
        i += length;
    }
    return out;
}

Protection PlanProtection(const Page& page)
{
    PageParse parse(page.Text());
    return PlanProtection(page, parse);
}

std::string MailtoHrefReferences(const HrefValue& href, Charset charset, bool keepHighBytes)
{
    const std::size_t colon = href.Value.find(':');
    const std::string references =
        PageReferences(std::string_view(href.Value).substr(0, colon), charset, keepHighBytes) + ":" +
        PageReferences(std::string_view(href.Value).substr(colon + 1), charset, keepHighBytes);
    // References in an unquoted value are sound HTML, but the parser we read pages with misplaces
    // positions after them.
    return href.Quoted ? references : "\"" + references + "\"";
}

Protection PlanProtection(const Page& page, PageParse& parse)
{
    const std::string_view text = page.Text();
    const PageStructure structure = ReadStructure(parse.Html(), false);
    EditPlan plan(page);
    const bool keepHighBytes = page.PageCharset == Charset::Windows1252 && !page.CharsetDeclared;
    for (const HrefValue& href : structure.MailtoHrefs)
        plan.Propose(href.Begin, href.End, MailtoHrefReferences(href, page.PageCharset, keepHighBytes));
    std::vector<Span> taken; // by the addresses read within their text
    for (const AddressMatch& match : FindRealAddresses(text, page.PageCharset == Charset::Utf8))
    {
        auto begin = static_cast<std::uint32_t>(match.Begin);
        const auto end = static_cast<std::uint32_t>(match.End);
        if (PlaceOf(structure, begin) != Place::Text || PlaceOf(structure, end - 1) != Place::Text)
            continue;
        // The address's first letters can be the end of a reference ("&copy" + "a@b.de" shows
        // "\u00A9a@b.de"): the edit then begins at its "&" and writes what the browser reads there.
        std::uint32_t back = begin;
        while (back > 0 && (IsAsciiAlnum(text[back - 1]) || text[back - 1] == '#'))
            --back;
        if (back > 0 && text[back - 1] == '&' && PlaceOf(structure, back - 1) == Place::Text)
            begin = back - 1;
        const MappedText shown = DecodeReferences(Identity(text.substr(begin, end - begin), begin));
        plan.Propose(begin, end, PageReferences(shown.Text, page.PageCharset));
        taken.push_back({begin, end, Place::Text});
    }
    // An address split by inline tags: each text piece of it as references.
    for (const SplitAddress& split :
         FindSplitAddresses(parse.Html(), structure, text, page.PageCharset == Charset::Utf8))
    {
        for (const Span& piece : PiecesOutside(split.Pieces, taken))
            plan.Propose(piece.Begin, piece.End, PieceAsReferences(text, piece, page.PageCharset));
    }
    return plan.Take();
}

} // namespace tarnwerk::cli

namespace tarnwerk::cli
{

bool MayNeedProtection(std::string_view text, Charset charset, bool keepHighBytes,
                       std::string_view (*source)(const void* context, std::uint32_t begin, std::uint32_t end),
                       const void* context)
{
    // The addresses in text are those the pattern finds (each then looked at where it stands).
    if (!FindAddresses(text, charset == Charset::Utf8).empty() || MayHoldSplitAddresses(text, charset == Charset::Utf8))
        return true;
    const auto blank = [&](std::size_t i) {
        return i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f');
    };
    // Each attribute named href has its name in the text (names hold no references), and from
    // there the value reads as the parser's tokenizer reads it; a name found elsewhere (in a
    // comment, in a longer name) only makes the answer "maybe".
    for (std::size_t at = text.find_first_of("hH"); at != std::string_view::npos; at = text.find_first_of("hH", at + 1))
    {
        if (!EqualsIgnoringCase(text.substr(at, 4), "href"))
            continue;
        std::size_t i = at + 4;
        while (blank(i))
            ++i;
        if (i >= text.size() || text[i] != '=')
            continue; // no value: not a mailto: URL
        ++i;
        while (blank(i))
            ++i;
        if (i >= text.size())
            return true;
        const char quote = text[i];
        if (quote != '"' && quote != '\'')
        {
            // Unquoted: protect would quote a mailto: one. Only a value that begins with a
            // reference or an "m" can read "mailto:".
            if (text[i] != '&' && AsciiLower(text[i]) != 'm')
                continue;
            return true;
        }
        const std::size_t close = text.find(quote, i + 1);
        if (close == std::string_view::npos)
            return true;
        HrefValue href;
        href.Begin = static_cast<std::uint32_t>(i + 1);
        href.End = static_cast<std::uint32_t>(close);
        std::size_t first = href.Begin;
        while (first < close && blank(first))
            ++first;
        // Only a value that begins with a reference or an "m" (after blanks) can read "mailto:".
        if (first == close || (text[first] != '&' && AsciiLower(text[first]) != 'm'))
            continue;
        href.Value = DecodeAttributeValue(text.substr(href.Begin, href.End - href.Begin));
        if (StartsWithMailto(href.Value) &&
            source(context, href.Begin, href.End) != MailtoHrefReferences(href, charset, keepHighBytes))
            return true;
    }
    return false;
}

bool MayNeedProtection(const Page& page)
{
    return MayNeedProtection(
        page.Text(), page.PageCharset, page.PageCharset == Charset::Windows1252 && !page.CharsetDeclared,
        [](const void* context, std::uint32_t begin, std::uint32_t end) {
            const Page& of = *static_cast<const Page*>(context);
            const std::uint32_t from = of.SourceOffset(begin);
            return std::string_view(of.Bytes).substr(from, of.SourceOffset(end) - from);
        },
        &page);
}

} // namespace tarnwerk::cli
