#include "cli/html/PageLoad.h"

#include "cli/html/Nesting.h"

#include "cli/core/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace tarnwerk::cli
{
namespace
{

std::string Trim(std::string_view text)
{
    const char* blanks = " \t\n\r\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// The labels that the WHATWG encoding standard maps to UTF-8 and to windows-1252.
enum class Label
{
    Utf8,
    Windows1252,
    Other
};

Label ClassifyLabel(const std::string& label)
{
    static const char* const utf8[] = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8",
                                       "x-unicode20utf8"};
    static const char* const windows1252[] = {
        "ansi_x3.4-1968", "ascii",        "cp1252",   "cp819",      "csisolatin1",     "ibm819", "iso-8859-1",
        "iso-ir-100",     "iso8859-1",    "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",     "latin1",
        "us-ascii",       "windows-1252", "x-cp1252"};
    for (const char* name : utf8)
    {
        if (label == name)
            return Label::Utf8;
    }
    for (const char* name : windows1252)
    {
        if (label == name)
            return Label::Windows1252;
    }
    return Label::Other;
}

// The charset parameter of a Content-Type value ("text/html; charset=windows-1252").
std::string CharsetParameter(std::string_view content)
{
    const std::string lower = AsciiLower(content);
    std::size_t at = lower.find("charset");
    if (at == std::string::npos)
        return {};
    at += 7;
    while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t'))
        ++at;
    if (at >= lower.size() || lower[at] != '=')
        return {};
    ++at;
    while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t'))
        ++at;
    if (at < lower.size() && (lower[at] == '"' || lower[at] == '\''))
    {
        const char quote = lower[at];
        const std::size_t end = lower.find(quote, at + 1);
        return end == std::string::npos ? std::string{} : lower.substr(at + 1, end - at - 1);
    }
    std::size_t end = at;
    while (end < lower.size() && lower[end] != ';' && lower[end] != ' ' && lower[end] != '\t')
        ++end;
    return lower.substr(at, end - at);
}

struct Declaration
{
    std::optional<Label> Kind; // none: the page declares no charset
    std::string Name;
    std::uint32_t Offset = 0;
    std::uint32_t End = 0;
};

// The first charset declaration among the meta elements of one parse.
void FindDeclarationIn(const ParsedHtml& html, Declaration& declaration)
{
    html.ForEachMeta([&](const MetaElement& meta) {
        if (declaration.Kind)
            return;
        std::string label;
        if (meta.Charset)
            label = Trim(AsciiLower(*meta.Charset));
        else if (meta.HttpEquiv && AsciiLower(Trim(*meta.HttpEquiv)) == "content-type" && meta.Content)
            label = Trim(CharsetParameter(*meta.Content));
        if (label.empty())
            return;
        declaration.Kind = ClassifyLabel(label);
        declaration.Name = label;
        declaration.Offset = meta.Offset;
        declaration.End = meta.End;
    });
}

// The declaration is looked for in the pre-scan's first 1024 bytes, and when none stands there
// in the whole page: a browser that meets a later one while building the tree reads the page
// again in that charset. The parse of the whole page is handed back in whole.
Declaration FindDeclaration(std::string_view all, std::unique_ptr<const ParsedHtml>& whole)
{
    Declaration declaration;
    auto prescan = std::make_unique<const ParsedHtml>(all.substr(0, std::min<std::size_t>(all.size(), kPrescanBytes)));
    FindDeclarationIn(*prescan, declaration);
    if (all.size() <= kPrescanBytes)
    {
        whole = std::move(prescan); // the pre-scan read the whole page
    }
    else if (!declaration.Kind)
    {
        whole = std::make_unique<const ParsedHtml>(all);
        FindDeclarationIn(*whole, declaration);
    }
    return declaration;
}

void ConvertFromWindows1252(Page& page)
{
    page.PageCharset = Charset::Windows1252;
    ConvertedText converted = Windows1252ToUtf8(page.Bytes);
    page.Converted = std::move(converted.Utf8);
    page.Map = std::move(converted.Map);
}

} // namespace

Status LoadPage(std::string bytes, Page& page, std::unique_ptr<const ParsedHtml>& parsed)
{
    parsed.reset();
    if (Status loaded = LoadBytes(std::move(bytes), page); !loaded.Ok() || page.CharsetDeclared)
        return loaded;
    const std::string_view all = page.Bytes;
    // The markup is ASCII in every charset read here: the scan needs none of them.
    if (const std::optional<std::uint32_t> deep = NestingPastBudget(all))
        return Status::AtOffset(*deep, "nested so deeply that reading it would take many times as long as a page of "
                                       "its size (browsers stop nesting at 512 elements); page left alone");
    const Declaration declared = FindDeclaration(all, parsed);
    if (declared.Kind == Label::Other)
        return Status::AtOffset(declared.Offset, "declares charset \"" + declared.Name +
                                                     "\", which this program cannot read safely; page left alone");
    page.CharsetDeclared = declared.Kind.has_value();
    if (declared.Kind && declared.End <= kPrescanBytes)
        page.DeclarationEnd = declared.End;
    const bool windows1252 = declared.Kind ? *declared.Kind == Label::Windows1252 : !IsValidUtf8(all);
    if (windows1252)
    {
        // The parse was of the bytes read as UTF-8; the page's text is their conversion.
        parsed.reset();
        ConvertFromWindows1252(page);
    }
    return {};
}

Status LoadPage(std::string bytes, Page& page)
{
    std::unique_ptr<const ParsedHtml> parsed;
    return LoadPage(std::move(bytes), page, parsed);
}

} // namespace tarnwerk::cli
