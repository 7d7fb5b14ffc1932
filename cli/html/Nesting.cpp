#include "cli/html/Nesting.h"

#include "cli/core/Text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnwerk::cli
{
namespace
{

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool OneOf(std::string_view name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

enum : unsigned
{
    kVoid = 1,
    kRawText = 2,
    kClosesParagraph = 4,
    kFormatting = 8,
    kMarker = 16,
    kScopeBoundary = 32,
};

// What the scan needs to know of the elements it treats apart, by name: void elements (no end
// tag), raw text (its text runs to its end tag), the start tags that first close a paragraph open
// in button scope (the parser looks for one through the open elements), formatting elements (a new
// one goes through those open since the last marker), markers (applet, caption, marquee, object,
// td, th, template), and the elements at which a look for one "in scope" stops.
// clang-format off
constexpr struct
{
    const char* Name;
    unsigned Kind;
} kElements[] = {
    {"a", kFormatting},
    {"address", kClosesParagraph},
    {"annotation-xml", kScopeBoundary},
    {"applet", kMarker | kScopeBoundary},
    {"area", kVoid},
    {"article", kClosesParagraph},
    {"aside", kClosesParagraph},
    {"b", kFormatting},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"big", kFormatting},
    {"blockquote", kClosesParagraph},
    {"br", kVoid},
    {"button", kScopeBoundary},
    {"caption", kMarker | kScopeBoundary},
    {"center", kClosesParagraph},
    {"code", kFormatting},
    {"col", kVoid},
    {"dd", kClosesParagraph},
    {"desc", kScopeBoundary},
    {"details", kClosesParagraph},
    {"dialog", kClosesParagraph},
    {"dir", kClosesParagraph},
    {"div", kClosesParagraph},
    {"dl", kClosesParagraph},
    {"dt", kClosesParagraph},
    {"em", kFormatting},
    {"embed", kVoid},
    {"fieldset", kClosesParagraph},
    {"figcaption", kClosesParagraph},
    {"figure", kClosesParagraph},
    {"font", kFormatting},
    {"footer", kClosesParagraph},
    {"foreignobject", kScopeBoundary},
    {"form", kClosesParagraph},
    {"frame", kVoid},
    {"h1", kClosesParagraph},
    {"h2", kClosesParagraph},
    {"h3", kClosesParagraph},
    {"h4", kClosesParagraph},
    {"h5", kClosesParagraph},
    {"h6", kClosesParagraph},
    {"header", kClosesParagraph},
    {"hgroup", kClosesParagraph},
    {"hr", kVoid | kClosesParagraph},
    {"html", kScopeBoundary},
    {"i", kFormatting},
    {"iframe", kRawText},
    {"image", kVoid},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"li", kClosesParagraph},
    {"link", kVoid},
    {"listing", kClosesParagraph},
    {"main", kClosesParagraph},
    {"marquee", kMarker | kScopeBoundary},
    {"menu", kClosesParagraph},
    {"meta", kVoid},
    {"mi", kScopeBoundary},
    {"mn", kScopeBoundary},
    {"mo", kScopeBoundary},
    {"ms", kScopeBoundary},
    {"mtext", kScopeBoundary},
    {"nav", kClosesParagraph},
    {"nobr", kFormatting},
    {"noembed", kRawText},
    {"noframes", kRawText},
    {"noscript", kRawText},
    {"object", kMarker | kScopeBoundary},
    {"ol", kClosesParagraph},
    {"p", kClosesParagraph},
    {"param", kVoid},
    {"pre", kClosesParagraph},
    {"s", kFormatting},
    {"script", kRawText},
    {"search", kClosesParagraph},
    {"section", kClosesParagraph},
    {"small", kFormatting},
    {"source", kVoid},
    {"strike", kFormatting},
    {"strong", kFormatting},
    {"style", kRawText},
    {"summary", kClosesParagraph},
    {"table", kClosesParagraph | kScopeBoundary},
    {"td", kMarker | kScopeBoundary},
    {"template", kMarker | kScopeBoundary},
    {"textarea", kRawText},
    {"th", kMarker | kScopeBoundary},
    {"title", kRawText},
    {"track", kVoid},
    {"tt", kFormatting},
    {"u", kFormatting},
    {"ul", kClosesParagraph},
    {"wbr", kVoid},
    {"xmp", kRawText | kClosesParagraph}
};
// clang-format on

unsigned KindOfElement(std::string_view name)
{
    static const std::unordered_map<std::string_view, unsigned> kinds = [] {
        std::unordered_map<std::string_view, unsigned> table;
        for (const auto& element : kElements)
            table.emplace(element.Name, element.Kind);
        return table;
    }();
    const auto found = kinds.find(name);
    return found == kinds.end() ? 0 : found->second;
}

class OpenElements
{
public:
    std::size_t Depth() const { return names_.size(); }
    // The open elements the parser looks through for one in scope: those above the innermost
    // scope boundary.
    std::size_t InScope() const { return names_.size() - (boundaries_.empty() ? 0 : boundaries_.back()); }
    const std::string& Top() const { return names_.back(); }
    bool Holds(const std::string& name) const
    {
        const auto at = count_.find(name);
        return at != count_.end() && at->second > 0;
    }
    void Push(const std::string& name)
    {
        names_.push_back(name);
        ++count_[name];
        if ((KindOfElement(name) & kScopeBoundary) != 0)
            boundaries_.push_back(names_.size());
    }
    // Pops up to and with the innermost element of this name: the elements popped.
    std::size_t PopTo(const std::string& name)
    {
        std::size_t popped = 0;
        while (!names_.empty())
        {
            const std::string top = std::move(names_.back());
            names_.pop_back();
            --count_[top];
            ++popped;
            if (!boundaries_.empty() && boundaries_.back() > names_.size())
                boundaries_.pop_back();
            if (top == name)
                break;
        }
        return popped;
    }
    void PopIfTop(std::initializer_list<const char*> names)
    {
        if (!names_.empty() && OneOf(names_.back(), names))
            PopTo(std::string(names_.back()));
    }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> count_;
    std::vector<std::size_t> boundaries_; // the depth of each scope boundary, with it
};

// How many "<" html holds: counted in runs of 255 bytes, each into a byte, which the compiler
// turns into vector compares.
std::uint64_t CountOpenings(std::string_view html)
{
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < html.size(); i += 255)
    {
        const std::size_t end = std::min(html.size(), i + 255);
        std::uint8_t run = 0;
        for (std::size_t k = i; k < end; ++k)
            run = static_cast<std::uint8_t>(run + (html[k] == '<' ? 1 : 0));
        count += run;
    }
    return count;
}

} // namespace

std::uint64_t NestingBudget(std::size_t bytes)
{
    // A step through open elements costs the parser about 3 ns, a byte of a flat page some 80 ns:
    // 64 steps a byte add about twice a flat page's time. The floor, some 0.2 s, lets a small
    // page nest as deep as pages do and then some (20,000 unclosed <b> in 60 KB take 0.1 s).
    constexpr std::uint64_t kPerByte = 64;
    constexpr std::uint64_t kFloor = std::uint64_t{1} << 26;
    return std::max<std::uint64_t>(kFloor, kPerByte * bytes);
}

std::optional<std::uint32_t> NestingPastBudget(std::string_view html)
{
    const std::uint64_t budget = NestingBudget(html.size());
    // A tag costs at most twice the open elements and a quarter of the formatting ones, neither of
    // them more than the tags before it: a page of T tags costs under 3 T * T steps, and a page
    // whose "<" are that few needs no scan (most pages: 2,000 tags in 70 KB).
    const std::uint64_t tags = CountOpenings(html);
    if (3 * tags * tags <= budget)
        return std::nullopt;
    std::uint64_t steps = 0;
    OpenElements open;
    std::size_t formatting = 0; // formatting elements since the last marker
    std::string name;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos)
    {
        const std::size_t tag = at;
        if (html.compare(at, 4, "<!--") == 0)
        {
            const std::size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool endTag = at + 1 < html.size() && html[at + 1] == '/';
        std::size_t n = at + (endTag ? 2 : 1);
        if (n >= html.size() || !IsLetter(html[n]))
        {
            // A declaration, a processing instruction or a bogus comment runs to the next ">";
            // a lone "<" is text.
            at = n < html.size() && (html[n] == '!' || html[n] == '?' || endTag) ? html.find('>', n) : n;
            if (at == std::string_view::npos)
                break;
            continue;
        }
        name.clear();
        for (; n < html.size() && !IsHtmlBlank(html[n]) && html[n] != '/' && html[n] != '>'; ++n)
            name += static_cast<char>(html[n] >= 'A' && html[n] <= 'Z' ? html[n] - 'A' + 'a' : html[n]);
        // To the end of the tag, past quoted attribute values.
        char quote = 0;
        bool selfClosing = false;
        for (; n < html.size(); ++n)
        {
            const char c = html[n];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
            selfClosing = c == '/';
        }
        at = n + 1;
        const unsigned kind = KindOfElement(name);
        if (endTag)
        {
            if (open.Depth() > 0 && open.Top() == name)
                open.PopTo(name);
            else if (open.Holds(name))
                steps += open.PopTo(name);
            else
                steps += open.InScope(); // looked for through the open elements in scope, and not there
            if ((kind & kFormatting) != 0 && formatting > 0)
                --formatting;
        }
        else
        {
            if ((kind & kClosesParagraph) != 0)
            {
                steps += open.InScope();
                open.PopIfTop({"p"});
                if (name == "li")
                    open.PopIfTop({"li"});
                else if (name == "dd" || name == "dt")
                    open.PopIfTop({"dd", "dt"});
            }
            else if (name == "td" || name == "th" || name == "tr")
            {
                open.PopIfTop({"td", "th"});
                if (name == "tr")
                    open.PopIfTop({"tr"});
            }
            else if (name == "option")
            {
                open.PopIfTop({"option"});
            }
            if (name == "a" && open.Holds("a"))
            {
                // An open link is closed by the next one (the adoption agency), not nested in it.
                steps += open.PopTo(name);
                formatting = formatting > 0 ? formatting - 1 : 0;
            }
            // A look through the formatting elements costs about a quarter of one through the
            // open elements (measured).
            if ((kind & kFormatting) != 0)
                steps += formatting++ / 4;
            else if ((kind & kMarker) != 0)
                formatting = 0;
            if (name == "plaintext")
                break; // the rest is text
            if ((kind & kVoid) == 0 && !selfClosing)
                open.Push(name);
            if ((kind & kRawText) != 0)
            {
                // To the element's end tag, in any case (or the end of the page).
                std::size_t end = html.find("</", at);
                while (end != std::string_view::npos &&
                       !(end + 2 + name.size() <= html.size() &&
                         std::equal(name.begin(), name.end(), html.begin() + static_cast<std::ptrdiff_t>(end + 2),
                                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); })))
                    end = html.find("</", end + 2);
                at = end == std::string_view::npos ? html.size() : end;
            }
        }
        if (steps > budget)
            return static_cast<std::uint32_t>(tag);
    }
    return std::nullopt;
}

} // namespace tarnwerk::cli
