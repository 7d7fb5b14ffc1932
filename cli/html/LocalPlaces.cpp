#include "cli/html/LocalPlaces.h"

#include "cli/core/Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace tarnwerk::cli
{
namespace
{

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c)
{
    return IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

// Elements whose start tag leaves the tokenizer in its data state and that the tree builder
// inserts as written wherever they stand, so that a candidate in their attributes is read there.
constexpr std::array<std::string_view, 47> kKeepsAttributes = {
    "a",      "abbr",   "address", "article", "aside", "b",      "bdi",  "bdo",  "blockquote", "br",
    "cite",   "code",   "data",    "dd",      "dfn",   "div",    "dl",   "dt",   "em",         "figcaption",
    "figure", "footer", "h1",      "h2",      "h3",    "h4",     "h5",   "h6",   "header",     "hr",
    "i",      "img",    "kbd",     "li",      "link",  "main",   "mark", "meta", "nav",        "ol",
    "p",      "q",      "section", "small",   "span",  "strong", "ul"};

// Elements that change nothing in how the tokenizer reads what follows them, but whose tags the
// tree builder may drop or merge (their attributes then stand nowhere in the tree).
constexpr std::array<std::string_view, 13> kNeutral = {"html",  "head", "body", "table", "caption",  "thead", "tbody",
                                                       "tfoot", "tr",   "td",   "th",    "colgroup", "col"};

template <std::size_t N>
bool Among(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool StartsWithLower(std::string_view text, std::size_t at, std::string_view lower)
{
    if (at + lower.size() > text.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
    {
        if (AsciiLower(text[at + i]) != lower[i])
            return false;
    }
    return true;
}

class LocalReader
{
public:
    LocalReader(std::string_view text, std::vector<std::uint32_t> offsets) : text_(text), offsets_(std::move(offsets))
    {
    }

    std::optional<PageStructure> Read()
    {
        const std::size_t last = offsets_.back();
        if (last >= text_.size() || std::memchr(text_.data(), '\0', text_.size()) != nullptr)
            return std::nullopt;
        std::size_t at = 0;
        while (at <= last)
        {
            const std::size_t open = text_.find('<', at);
            if (open == std::string_view::npos)
            {
                AddSpan(at, text_.size(), Place::Text);
                break;
            }
            AddSpan(at, open, Place::Text);
            const std::optional<std::size_t> next = ReadMarkup(open);
            if (!next)
                return std::nullopt;
            at = *next;
        }
        if (!NothingLaterReplaces(at))
            return std::nullopt;
        if (emailOff_)
            structure_.Regions.push_back({*emailOff_, static_cast<std::uint32_t>(text_.size()), Place::EmailOff});
        return std::move(structure_);
    }

private:
    void AddSpan(std::size_t begin, std::size_t end, Place place)
    {
        if (begin < end)
            structure_.Spans.push_back({static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), place});
    }

    // Whether one of the offsets stands in [begin, end).
    bool Holds(std::size_t begin, std::size_t end) const
    {
        const auto first = std::lower_bound(offsets_.begin(), offsets_.end(), begin);
        return first != offsets_.end() && *first < end;
    }

    // Whether no tag past from changes where the bytes before it stand: a frameset (which can drop
    // the body read so far) or an html or body tag marked data-tarnwerk-ignore (merged into the
    // element that began before).
    bool NothingLaterReplaces(std::size_t from) const
    {
        for (std::size_t open = text_.find('<', from); open != std::string_view::npos; open = text_.find('<', open + 1))
        {
            if (StartsWithLower(text_, open + 1, "frameset"))
                return false;
            if (!StartsWithLower(text_, open + 1, "html") && !StartsWithLower(text_, open + 1, "body"))
                continue;
            const std::size_t close = std::min(text_.find('>', open), text_.size());
            for (std::size_t at = open; at < close; ++at)
            {
                if (StartsWithLower(text_, at, "data-tarnwerk-ignore"))
                    return false;
            }
        }
        return true;
    }

    // From a "<": where the reading goes on, or nothing where it gives up.
    std::optional<std::size_t> ReadMarkup(std::size_t open)
    {
        const char next = open + 1 < text_.size() ? text_[open + 1] : ' ';
        if (IsLetter(next))
            return ReadStartTag(open);
        if (next == '/')
            return ReadEndTag(open);
        if (next == '!')
        {
            if (text_.compare(open, 4, "<!--") == 0)
                return ReadComment(open);
            if (StartsWithLower(text_, open, "<!doctype"))
            {
                const std::size_t close = text_.find('>', open);
                if (close == std::string_view::npos || Holds(open, close + 1))
                    return std::nullopt;
                return close + 1;
            }
            return std::nullopt;
        }
        if (next == '?')
            return std::nullopt;
        AddSpan(open, open + 1, Place::Text); // a "<" that opens nothing is text
        return open + 1;
    }

    std::optional<std::size_t> ReadEndTag(std::size_t open)
    {
        std::size_t at = open + 2;
        if (at >= text_.size() || !IsLetter(text_[at]))
            return std::nullopt;
        while (at < text_.size() && IsAsciiAlnum(static_cast<unsigned char>(text_[at])))
            ++at;
        while (at < text_.size() && IsHtmlBlank(text_[at]))
            ++at;
        if (at >= text_.size() || text_[at] != '>' || Holds(open, at + 1))
            return std::nullopt;
        return at + 1;
    }

    std::optional<std::size_t> ReadComment(std::size_t open)
    {
        const std::size_t body = open + 4;
        if (text_.compare(body, 1, ">") == 0 || text_.compare(body, 2, "->") == 0)
            return std::nullopt;
        for (std::size_t dashes = text_.find("--", body); dashes != std::string_view::npos;
             dashes = text_.find("--", dashes + 1))
        {
            std::size_t end = 0;
            if (text_.compare(dashes + 2, 1, ">") == 0)
                end = dashes + 3;
            else if (text_.compare(dashes + 2, 2, "!>") == 0)
                end = dashes + 4;
            else
                continue;
            // The parser's source range of a comment runs on over the comments right after it.
            if (text_.compare(end, 2, "<!") == 0)
                return std::nullopt;
            AddSpan(open, end, Place::Comment);
            const std::string mark = LowerNoBlanks(text_.substr(body, dashes - body));
            if (mark == "email_off" && !emailOff_)
                emailOff_ = static_cast<std::uint32_t>(end);
            else if (mark == "/email_off" && emailOff_)
            {
                structure_.Regions.push_back({*emailOff_, static_cast<std::uint32_t>(open), Place::EmailOff});
                emailOff_.reset();
            }
            return end;
        }
        return std::nullopt; // open to the end of the page
    }

    std::optional<std::size_t> ReadStartTag(std::size_t open)
    {
        std::size_t at = open + 1;
        while (at < text_.size() && IsAsciiAlnum(static_cast<unsigned char>(text_[at])))
            ++at;
        if (at >= text_.size() || !(IsHtmlBlank(text_[at]) || text_[at] == '/' || text_[at] == '>'))
            return std::nullopt;
        const std::string name = AsciiLower(text_.substr(open + 1, at - open - 1));
        const bool raw = name == "script" || name == "style" || name == "title";
        if (!raw && !Among(kKeepsAttributes, name) && !Among(kNeutral, name))
            return std::nullopt;
        std::vector<std::string> names;
        bool typed = false;
        std::size_t end = 0;
        for (;;)
        {
            while (at < text_.size() &&
                   (IsHtmlBlank(text_[at]) || (text_[at] == '/' && text_.compare(at, 2, "/>") != 0)))
                ++at;
            if (at >= text_.size())
                return std::nullopt;
            if (text_[at] == '>' || text_.compare(at, 2, "/>") == 0)
            {
                end = at + (text_[at] == '>' ? 1 : 2);
                break;
            }
            const std::size_t nameBegin = at;
            while (at < text_.size() && IsNameChar(text_[at]))
                ++at;
            if (at == nameBegin || at >= text_.size() ||
                !(IsHtmlBlank(text_[at]) || text_[at] == '/' || text_[at] == '>' || text_[at] == '='))
                return std::nullopt;
            const std::size_t nameEnd = at;
            std::string attribute = AsciiLower(text_.substr(nameBegin, nameEnd - nameBegin));
            if (attribute == "data-tarnwerk-ignore" || std::find(names.begin(), names.end(), attribute) != names.end())
                return std::nullopt;
            typed = typed || attribute == "type";
            std::size_t after = at;
            while (after < text_.size() && IsHtmlBlank(text_[after]))
                ++after;
            if (after >= text_.size() || text_[after] != '=')
            {
                AddSpan(nameBegin, nameEnd, Place::Attribute);
                names.push_back(std::move(attribute));
                continue;
            }
            ++after;
            while (after < text_.size() && IsHtmlBlank(text_[after]))
                ++after;
            if (after >= text_.size())
                return std::nullopt;
            std::size_t valueBegin = after;
            std::size_t valueEnd = 0;
            if (text_[after] == '"' || text_[after] == '\'')
            {
                valueBegin = after + 1;
                valueEnd = text_.find(text_[after], valueBegin);
                if (valueEnd == std::string_view::npos)
                    return std::nullopt;
                at = valueEnd + 1;
            }
            else
            {
                valueEnd = after;
                // The parser's source range of an unquoted value with a reference in it is not its own.
                while (valueEnd < text_.size() && !IsHtmlBlank(text_[valueEnd]) && text_[valueEnd] != '>')
                {
                    if (std::strchr("\"'<=`&", text_[valueEnd]) != nullptr)
                        return std::nullopt;
                    ++valueEnd;
                }
                if (valueEnd == valueBegin || valueEnd >= text_.size())
                    return std::nullopt;
                at = valueEnd;
            }
            // An href may be a mailto: URL, whose place is told by its decoded value.
            if (attribute == "href" && Holds(valueBegin, valueEnd))
                return std::nullopt;
            AddSpan(nameBegin, valueBegin, Place::Attribute);
            AddSpan(valueBegin, valueEnd, Place::AttributeValue);
            AddSpan(valueEnd, at, Place::Attribute);
            names.push_back(std::move(attribute));
        }
        if (Holds(open, end) && !Among(kKeepsAttributes, name))
            return std::nullopt;
        if (!raw)
            return end;
        // The text up to the element's end tag; a script's escapes ("<!--") are left to the parser.
        if (name == "script" && typed)
            return std::nullopt;
        for (std::size_t close = text_.find("</", end); close != std::string_view::npos;
             close = text_.find("</", close + 2))
        {
            const std::size_t after = close + 2 + name.size();
            if (!StartsWithLower(text_, close + 2, name) || after >= text_.size() ||
                !(IsHtmlBlank(text_[after]) || text_[after] == '/' || text_[after] == '>'))
                continue;
            // The parse's structure reads a CDATA section in any text as markup.
            const std::string_view inside = text_.substr(end, close - end);
            if ((name == "script" && inside.find("<!--") != std::string_view::npos) ||
                inside.find("<![CDATA[") != std::string_view::npos)
                return std::nullopt;
            AddSpan(end, close, name == "script" ? Place::Script : name == "style" ? Place::Style : Place::Text);
            return close;
        }
        return std::nullopt;
    }

    std::string_view text_;
    std::vector<std::uint32_t> offsets_;
    PageStructure structure_;
    std::optional<std::uint32_t> emailOff_;
};

} // namespace

std::optional<PageStructure> ReadPlacesLocally(std::string_view text, const std::vector<std::uint32_t>& offsets)
{
    if (offsets.empty())
        return std::nullopt;
    std::vector<std::uint32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    return LocalReader(text, std::move(sorted)).Read();
}

} // namespace tarnwerk::cli
