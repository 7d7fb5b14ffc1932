#include "cli/Protect.h"

#include "cli/Addresses.h"
#include "cli/Html.h"
#include "cli/Text.h"
#include "encoder/CodePoints.h"
#include "encoder/Encoder.h"

#include <algorithm>

namespace tarnwerk::cli
{
namespace
{

void AppendReference(std::string& out, char32_t value)
{
    out.append("&#").append(std::to_string(value)).push_back(';');
}

// Browsers replace the references 128..159 by Windows-1252 characters where that code page has
// one; those code points cannot be written as references.
bool RemappedByBrowsers(char32_t codePoint)
{
    return codePoint >= 0x80 && codePoint <= 0x9F && Windows1252ToCodePoint(static_cast<unsigned char>(codePoint)) != codePoint;
}

} // namespace

std::string PageReferences(std::string_view utf8, Charset charset)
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
            AppendReference(out, 0xFFFD);
            ++i;
            continue;
        }
        if (charset == Charset::Windows1252)
        {
            const int byte = CodePointToWindows1252(codePoint);
            if (byte >= 0)
                out.append(EncodeCharRefs(std::string(1, static_cast<char>(byte))));
            else
                AppendReference(out, codePoint);
        }
        else if (RemappedByBrowsers(codePoint))
        {
            out.append(utf8.substr(i, length));
        }
        else
        {
            AppendReference(out, codePoint);
        }
        i += length;
    }
    return out;
}

std::vector<Edit> PlanProtection(const Page& page)
{
    const std::string_view text = page.Text();
    const PageStructure structure = ReadStructure(page.Html(), false);
    std::vector<Edit> edits;
    const auto propose = [&](std::uint32_t textBegin, std::uint32_t textEnd, std::string replacement) {
        Edit edit{page.SourceOffset(textBegin), page.SourceOffset(textEnd), std::move(replacement)};
        if (std::string_view(page.Bytes).substr(edit.Begin, edit.End - edit.Begin) != edit.Replacement)
            edits.push_back(std::move(edit));
    };

    for (const HrefValue& href : structure.MailtoHrefs)
    {
        const std::size_t colon = href.Value.find(':');
        propose(href.Begin, href.End,
                PageReferences(std::string_view(href.Value).substr(0, colon), page.PageCharset) + ":" +
                    PageReferences(std::string_view(href.Value).substr(colon + 1), page.PageCharset));
    }
    for (const AddressMatch& match : FindAddresses(text, page.PageCharset == Charset::Utf8))
    {
        const auto begin = static_cast<std::uint32_t>(match.Begin);
        const auto end = static_cast<std::uint32_t>(match.End);
        if (PlaceOf(structure, begin) == Place::Text && PlaceOf(structure, end - 1) == Place::Text)
            propose(begin, end, PageReferences(text.substr(begin, end - begin), page.PageCharset));
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.Begin < b.Begin; });
    return edits;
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
