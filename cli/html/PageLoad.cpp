#include "cli/html/PageLoad.h"

#include "cli/html/Nesting.h"

#include "cli/core/Text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

bool StartsWithWord(std::string_view text, std::size_t at, std::string_view lowerWord)
{
    return at <= text.size() && EqualsIgnoringCase(text.substr(at, lowerWord.size()), lowerWord);
}

bool HoldsMetaTag(std::string_view text)
{
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    {
        if (StartsWithWord(text, at, "<meta"))
            return true;
    }
    return false;
}

using Attributes = std::vector<std::pair<std::string, std::string_view>>;

// The attributes of the start tag whose name ends at at, as the tokenizer reads them (names in
// lower case, the first of a name kept), and at after the tag's ">"; false for a tag that this
// reading does not follow exactly (a name or value the tokenizer would change or decode).
bool ReadPlainTag(std::string_view text, std::size_t& at, Attributes& attributes)
{
    while (true)
    {
        while (at < text.size() && (IsHtmlBlank(text[at]) || text[at] == '/'))
            ++at;
        if (at >= text.size())
            return false;
        if (text[at] == '>')
        {
            ++at;
            return true;
        }
        const std::size_t nameBegin = at;
        while (at < text.size() && !IsHtmlBlank(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=')
        {
            const char c = text[at];
            if (c == '"' || c == '\'' || c == '<' || c == '\0' || static_cast<unsigned char>(c) >= 0x80)
                return false;
            ++at;
        }
        if (at == nameBegin)
            return false; // a name that begins with "="
        std::string name = AsciiLower(text.substr(nameBegin, at - nameBegin));
        std::string_view value;
        std::size_t after = at;
        while (after < text.size() && IsHtmlBlank(text[after]))
            ++after;
        if (after < text.size() && text[after] == '=')
        {
            at = after + 1;
            while (at < text.size() && IsHtmlBlank(text[at]))
                ++at;
            if (at >= text.size())
                return false;
            if (text[at] == '"' || text[at] == '\'')
            {
                const std::size_t close = text.find(text[at], at + 1);
                if (close == std::string_view::npos)
                    return false;
                value = text.substr(at + 1, close - at - 1);
                at = close + 1;
            }
            else
            {
                const std::size_t begin = at;
                while (at < text.size() && !IsHtmlBlank(text[at]) && text[at] != '>')
                    ++at;
                value = text.substr(begin, at - begin);
            }
            if (value.find_first_of(std::string_view("&\r\0\"'<=`", 8)) != std::string_view::npos)
                return false;
        }
        if (std::none_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; }))
            attributes.emplace_back(std::move(name), value);
    }
}

// The first charset declaration of text read without a parse, where what stands before it puts
// every tag into the page's head as it stands: blanks, a doctype, comments, the html and head start
// tags and meta elements with neither charset nor http-equiv. True where this reading answers as
// the parse would (declaration then holds what it found: none for a text without a meta tag);
// false where the parse must answer.
bool ReadDeclarationPlainly(std::string_view text, Declaration& declaration)
{
    if (!HoldsMetaTag(text))
        return true;
    const auto nameEnds = [&](std::size_t at) {
        return at < text.size() && (IsHtmlBlank(text[at]) || text[at] == '/' || text[at] == '>');
    };
    for (std::size_t at = 0;;)
    {
        while (at < text.size() && IsHtmlBlank(text[at]))
            ++at;
        if (StartsWithWord(text, at, "<!--"))
        {
            // A comment ends at the first "-->", where it holds neither "--!>" nor an early ">".
            const std::size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos)
                return false;
            const std::string_view comment = text.substr(at + 4, end - at - 4);
            if (comment.substr(0, 1) == ">" || comment.substr(0, 2) == "->" ||
                comment.find("--!>") != std::string_view::npos)
                return false;
            at = end + 3;
            continue;
        }
        if (StartsWithWord(text, at, "<!doctype"))
        {
            const std::size_t end = text.find('>', at);
            if (end == std::string_view::npos)
                return false;
            at = end + 1;
            continue;
        }
        Attributes attributes;
        if ((StartsWithWord(text, at, "<html") || StartsWithWord(text, at, "<head")) && nameEnds(at + 5))
        {
            at += 5;
            if (!ReadPlainTag(text, at, attributes))
                return false;
            continue;
        }
        if (!StartsWithWord(text, at, "<meta") || !nameEnds(at + 5))
            return false;
        const std::size_t tag = at;
        at += 5;
        if (!ReadPlainTag(text, at, attributes))
            return false;
        const auto named = [&](std::string_view name) {
            return std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
        };
        const auto charset = named("charset");
        if (named("http-equiv") != attributes.end())
            return false;
        if (charset == attributes.end())
            continue;
        const std::string label = Trim(AsciiLower(charset->second));
        if (label.empty())
            return false;
        declaration.Kind = ClassifyLabel(label);
        declaration.Name = label;
        declaration.Offset = static_cast<std::uint32_t>(tag);
        declaration.End = static_cast<std::uint32_t>(at);
        return true;
    }
}

// The declaration is looked for in the pre-scan's first 1024 bytes, and when none stands there
// in the whole page: a browser that meets a later one while building the tree reads the page
// again in that charset. The parse of the whole page is handed back in whole. Where the page's
// beginning says it plainly (the usual "<meta charset>" first in the head, or no meta tag at
// all), no parse is made.
Declaration FindDeclaration(std::string_view all, std::unique_ptr<const ParsedHtml>& whole, bool plainly = true)
{
    Declaration declaration;
    if (plainly &&
        ReadDeclarationPlainly(all.substr(0, std::min<std::size_t>(all.size(), kPrescanBytes)), declaration) &&
        (declaration.Kind || all.size() <= kPrescanBytes || !HoldsMetaTag(all)))
        return declaration;
    declaration = Declaration{};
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

CharsetDeclaration FindCharsetDeclaration(std::string_view bytes, bool plainly)
{
    std::unique_ptr<const ParsedHtml> whole;
    const Declaration found = FindDeclaration(bytes, whole, plainly);
    return found.Kind ? CharsetDeclaration{found.Name, found.Offset, found.End} : CharsetDeclaration{};
}

Status LoadPage(std::string bytes, Page& page)
{
    std::unique_ptr<const ParsedHtml> parsed;
    return LoadPage(std::move(bytes), page, parsed);
}

} // namespace tarnwerk::cli
