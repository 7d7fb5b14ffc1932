#include "cli/protect/Protect.h"

#include "cli/core/Text.h"
#include "cli/html/Html.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/Split.h"
#include "encoder/CodePoints.h"
#include "encoder/Encoder.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace tarnwerk::cli
{

Protection PlanProtection(const Page& page, MailtoScheme scheme)
{
    PageParse parse(page.Text());
    return PlanProtection(page, parse, scheme);
}

std::string MailtoHrefReferences(const HrefValue& href, Charset charset, bool keepHighBytes, MailtoScheme scheme)
{
    const std::size_t colon = href.Value.find(':');
    const std::string_view written = std::string_view(href.Value).substr(0, colon);
    const std::string references =
        (scheme == MailtoScheme::Plain ? std::string(written) : PageReferences(written, charset, keepHighBytes)) + ":" +
        PageReferences(std::string_view(href.Value).substr(colon + 1), charset, keepHighBytes);
    // References in an unquoted value are sound HTML, but the parser we read pages with misplaces
    // positions after them.
    return href.Quoted ? references : "\"" + references + "\"";
}

bool IsJsonText(std::string_view text)
{
    return nlohmann::json::accept(text.begin(), text.end());
}

void ProposeInAttributesAndDataBlocks(const Page& page, const PageStructure& structure, EditPlan& plan)
{
    const std::string_view text = page.Text();
    // Per unquoted value, the addresses in it (begin, end, references): that value is written whole.
    std::vector<std::pair<const AttributeText*, std::vector<Edit>>> unquoted;
    for (const AddressMatch& match : FindRealAddresses(text, page.PageCharset == Charset::Utf8))
    {
        auto begin = static_cast<std::uint32_t>(match.Begin);
        const auto end = static_cast<std::uint32_t>(match.End);
        const Place where = PlaceOf(structure, begin);
        if (where != PlaceOf(structure, end - 1))
            continue;
        if (where == Place::DataBlock)
        {
            // In JSON an "@" stands in a string, and \u0040 there parses to the same value.
            const Span* block = Holding(structure.DataBlocks, begin);
            if (block != nullptr && IsJsonText(text.substr(block->Begin, block->End - block->Begin)))
            {
                const auto at = static_cast<std::uint32_t>(text.find('@', begin));
                plan.Propose(at, at + 1, "\\u0040");
            }
            continue;
        }
        const AttributeText* value = Holding(structure.AttributeValues, begin);
        if (where != Place::AttributeValue || value == nullptr || end > value->End)
            continue;
        // The address's first letters can end a reference ("&amp" + ".x@b.de" reads "&.x@b.de"):
        // the edit then begins at its "&" and writes what the browser reads there.
        std::uint32_t back = begin;
        while (back > value->Begin && (IsAsciiAlnum(text[back - 1]) || text[back - 1] == '#'))
            --back;
        if (back > value->Begin && text[back - 1] == '&')
            begin = back - 1;
        const MappedText shown = DecodeAttributeReferences(Identity(text.substr(begin, end - begin), begin));
        std::string references = PageReferences(shown.Text, page.PageCharset);
        if (value->Quoted)
            plan.Propose(begin, end, std::move(references));
        else if (!unquoted.empty() && unquoted.back().first == value)
            unquoted.back().second.push_back({begin, end, std::move(references)});
        else
            unquoted.push_back({value, {{begin, end, std::move(references)}}});
    }
    // References in an unquoted value are sound HTML, but the parser we read pages with misplaces
    // positions after them: the value gets double quotes, its other characters written as the
    // browser reads them.
    const bool keepHighBytes = page.PageCharset == Charset::Windows1252 && !page.CharsetDeclared;
    const auto escaped = [&](std::uint32_t from, std::uint32_t to) {
        const std::string shown = DecodeAttributeValue(text.substr(from, to - from));
        std::string out;
        for (std::size_t i = 0; i < shown.size();)
        {
            const char c = shown[i];
            if (static_cast<unsigned char>(c) < 0x80)
            {
                out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
                ++i;
                continue;
            }
            // Beyond ASCII as protect writes the page's characters, in the file's charset.
            std::size_t run = i;
            while (run < shown.size() && static_cast<unsigned char>(shown[run]) >= 0x80)
                ++run;
            out += PageReferences(std::string_view(shown).substr(i, run - i), page.PageCharset, keepHighBytes);
            i = run;
        }
        return out;
    };
    for (const auto& [value, addresses] : unquoted)
    {
        std::string written = "\"";
        std::uint32_t at = value->Begin;
        for (const Edit& address : addresses)
        {
            written += escaped(at, address.Begin) + address.Replacement;
            at = address.End;
        }
        plan.Propose(value->Begin, value->End, written + escaped(at, value->End) + "\"");
    }
}

Protection PlanProtection(const Page& page, PageParse& parse, MailtoScheme scheme)
{
    const std::string_view text = page.Text();
    const PageStructure structure = ReadStructure(parse.Html(), false);
    EditPlan plan(page);
    const bool keepHighBytes = page.PageCharset == Charset::Windows1252 && !page.CharsetDeclared;
    for (const HrefValue& href : structure.MailtoHrefs)
        plan.Propose(href.Begin, href.End, MailtoHrefReferences(href, page.PageCharset, keepHighBytes, scheme));
    ProposeInAttributesAndDataBlocks(page, structure, plan);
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
                       const void* context, MailtoScheme scheme)
{
    // The addresses in text are those the pattern finds (each then looked at where it stands).
    if (!FindAddresses(text, charset == Charset::Utf8).empty() || MayHoldSplitAddresses(text, charset == Charset::Utf8))
        return true;
    const auto blank = [&](std::size_t i) {
        return i < text.size() &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f');
    };
    // Each attribute named href with a value has its name in the text (names hold no references)
    // before its "=" and blanks, and from there the value reads as the parser's tokenizer reads it;
    // a name found elsewhere (in a comment, in a longer name) only makes the answer "maybe".
    for (std::size_t equals = text.find('='); equals != std::string_view::npos; equals = text.find('=', equals + 1))
    {
        std::size_t name = equals;
        while (name > 0 && blank(name - 1))
            --name;
        if (name < 4 || !EqualsIgnoringCase(text.substr(name - 4, 4), "href"))
            continue;
        std::size_t i = equals + 1;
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
            source(context, href.Begin, href.End) != MailtoHrefReferences(href, charset, keepHighBytes, scheme))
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
