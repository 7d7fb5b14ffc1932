#include "cli/Protect.h"

#include "cli/Addresses.h"
#include "cli/Html.h"
#include "cli/Text.h"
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

Protection PlanProtection(const Page& page, PageParse& parse)
{
    const std::string_view text = page.Text();
    const PageStructure structure = ReadStructure(parse.Html(), false);
    struct Proposed
    {
        Edit Change;
        std::string_view Shown; // in text
    };
    std::vector<Proposed> edits;
    const auto propose = [&](std::uint32_t textBegin, std::uint32_t textEnd, std::string replacement) {
        Edit edit{page.SourceOffset(textBegin), page.SourceOffset(textEnd), std::move(replacement)};
        if (std::string_view(page.Bytes).substr(edit.Begin, edit.End - edit.Begin) != edit.Replacement)
            edits.push_back({std::move(edit), text.substr(textBegin, textEnd - textBegin)});
    };

    const bool keepHighBytes = page.PageCharset == Charset::Windows1252 && !page.CharsetDeclared;
    for (const HrefValue& href : structure.MailtoHrefs)
    {
        const std::size_t colon = href.Value.find(':');
        const std::string references =
            PageReferences(std::string_view(href.Value).substr(0, colon), page.PageCharset, keepHighBytes) + ":" +
            PageReferences(std::string_view(href.Value).substr(colon + 1), page.PageCharset, keepHighBytes);
        // An unquoted value gets double quotes: references in an unquoted value are sound HTML,
        // but the parser we read pages with misplaces positions after them.
        propose(href.Begin, href.End, href.Quoted ? references : "\"" + references + "\"");
    }
    for (const AddressMatch& match : FindAddresses(text, page.PageCharset == Charset::Utf8))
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
        propose(begin, end, PageReferences(shown.Text, page.PageCharset));
    }
    std::sort(edits.begin(), edits.end(),
              [](const Proposed& a, const Proposed& b) { return a.Change.Begin < b.Change.Begin; });
    // Edits never overlap (an href value and a text node are apart); should the parser ever report
    // one range twice, it is written once.
    Protection protection;
    protection.Edits.reserve(edits.size());
    const std::int64_t declarationEnd = page.DeclarationEnd.value_or(0);
    std::int64_t growth = 0; // of the edits kept before the declaration
    for (Proposed& proposed : edits)
    {
        Edit& edit = proposed.Change;
        if (!protection.Edits.empty() && edit.Begin < protection.Edits.back().End)
            continue;
        if (edit.Begin < declarationEnd)
        {
            const std::int64_t more = static_cast<std::int64_t>(edit.Replacement.size()) - (edit.End - edit.Begin);
            if (declarationEnd + growth + more > kPrescanBytes)
            {
                protection.LeftAlone.push_back(
                    {edit.Begin, edit.End, std::string(proposed.Shown), Place::BeforeDeclaration});
                continue;
            }
            growth += more;
        }
        protection.Edits.push_back(std::move(edit));
    }
    return protection;
}

std::string ApplyEdits(std::string_view bytes, const std::vector<Edit>& edits)
{
    std::size_t size = bytes.size();
    for (const Edit& edit : edits)
        size += edit.Replacement.size() - (edit.End - edit.Begin);
    std::string out;
    out.reserve(size);
    std::size_t copied = 0;
    for (const Edit& edit : edits)
    {
        out.append(bytes.substr(copied, edit.Begin - copied));
        out.append(edit.Replacement);
        copied = edit.End;
    }
    out.append(bytes.substr(copied));
    return out;
}

} // namespace tarnwerk::cli
