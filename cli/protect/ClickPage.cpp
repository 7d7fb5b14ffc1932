#include "cli/protect/ClickPage.h"

#include "cli/core/Text.h"
#include "cli/html/Html.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/Split.h"

#include <algorithm>
#include <gumbo.h>
#include <map>
#include <optional>
#include <string_view>

namespace tarnwerk::cli
{
namespace
{

// Whether a click link, itself an <a>, can stand where a text is.
enum class LinkRoom
{
    Free,           // a link can stand here
    InMailtoLink,   // the text of a mailto: link: the link itself becomes the click link
    NoLinkPossible, // the title, an option, a button, another link, foreign content
    Code            // pre, code, kbd, samp, var: a link would change what the code says
};

struct TextRoom
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    LinkRoom Room = LinkRoom::Free;
    const GumboNode* Node = nullptr;
};

struct Range
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
};

// An <a> start tag as written in the page.
struct LinkTag
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    LinkRoom Outer = LinkRoom::Free; // where the link itself stands
    const GumboNode* Node = nullptr;
    std::uint32_t HrefName = 0; // where its (first) href attribute begins
    bool Named = false;         // aria-label or aria-labelledby of its own
    std::vector<Range> Dropped; // a second href, a data-tarnwerk of the page's own
};

struct LinkLayout
{
    std::vector<TextRoom> Texts;               // in tree order
    std::vector<LinkTag> Links;                // sorted by Begin
    std::optional<std::uint32_t> HeadEndTag;   // where "</head>" begins
    std::optional<std::uint32_t> Base;         // where the first <base href> begins
    std::vector<std::uint32_t> DecoderScripts; // where a script element that runs the decoder begins
};

bool IsMailtoLinkStart(const PageStructure& structure, std::uint32_t begin, std::uint32_t end)
{
    const auto href = std::lower_bound(structure.MailtoHrefs.begin(), structure.MailtoHrefs.end(), begin,
                                       [](const HrefValue& h, std::uint32_t o) { return h.Begin < o; });
    return href != structure.MailtoHrefs.end() && href->Begin < end;
}

LinkRoom RoomInside(const GumboElement& element, LinkRoom outer, bool mailtoLink)
{
    // Inside a mailto: link everything is the link's text (the parser closes a link before another).
    if (outer != LinkRoom::Free)
        return outer;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return LinkRoom::NoLinkPossible;
    switch (element.tag)
    {
    case GUMBO_TAG_A:
        return mailtoLink ? LinkRoom::InMailtoLink : LinkRoom::NoLinkPossible;
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_BUTTON:
        return LinkRoom::NoLinkPossible;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_VAR:
        return LinkRoom::Code;
    default:
        return LinkRoom::Free;
    }
}

bool IsTagBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The attributes of a start tag as the tokenizer reads them, every one of them: the parser keeps
// only the first of two with one name, and reports no other. Each range runs from the blanks
// before the attribute to the end of its value.
struct RawAttribute
{
    Range Whole;
    std::uint32_t Name = 0;
    std::string LowerName;
};

std::vector<RawAttribute> ReadRawAttributes(std::string_view tag, std::uint32_t at)
{
    std::vector<RawAttribute> attributes;
    std::size_t i = 1;
    while (i < tag.size() && !IsTagBlank(tag[i]) && tag[i] != '/' && tag[i] != '>')
        ++i;
    while (i < tag.size())
    {
        const std::size_t before = i;
        while (i < tag.size() && (IsTagBlank(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= tag.size() || tag[i] == '>')
            break;
        const std::size_t name = i;
        while (i < tag.size() && !IsTagBlank(tag[i]) && tag[i] != '/' && tag[i] != '>' && (tag[i] != '=' || i == name))
            ++i;
        RawAttribute attribute;
        attribute.Name = at + static_cast<std::uint32_t>(name);
        attribute.LowerName = AsciiLower(tag.substr(name, i - name));
        std::size_t j = i;
        while (j < tag.size() && IsTagBlank(tag[j]))
            ++j;
        if (j < tag.size() && tag[j] == '=')
        {
            ++j;
            while (j < tag.size() && IsTagBlank(tag[j]))
                ++j;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\''))
            {
                const std::size_t close = tag.find(tag[j], j + 1);
                j = close == std::string_view::npos ? tag.size() : close + 1;
            }
            else
            {
                while (j < tag.size() && !IsTagBlank(tag[j]) && tag[j] != '>')
                    ++j;
            }
            i = j;
        }
        attribute.Whole = {at + static_cast<std::uint32_t>(before), at + static_cast<std::uint32_t>(i)};
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// Whether a script element runs a classic script from its src: not one with nomodule (which a
// browser that runs modules skips) or of a type that is no script.
bool RunsItsSource(const GumboElement& element)
{
    if (gumbo_get_attribute(&element.attributes, "nomodule") != nullptr)
        return false;
    const GumboAttribute* type = gumbo_get_attribute(&element.attributes, "type");
    if (type == nullptr)
        return true;
    std::string value = AsciiLower(type->value);
    value.erase(0, value.find_first_not_of(" \t\n\r\f"));
    value.erase(value.find_last_not_of(" \t\n\r\f") + 1);
    return value.empty() || value == "text/javascript" || value == "application/javascript" ||
           value == "text/ecmascript" || value == "application/ecmascript" || value == "module";
}

void ReadLinkTag(const GumboElement& element, std::string_view source, LinkTag& link)
{
    bool hrefSeen = false;
    for (RawAttribute& attribute : ReadRawAttributes(source.substr(link.Begin, link.End - link.Begin), link.Begin))
    {
        if (attribute.LowerName == "href")
        {
            if (hrefSeen)
                link.Dropped.push_back(attribute.Whole);
            else
                link.HrefName = attribute.Name;
            hrefSeen = true;
        }
        else if (attribute.LowerName == kClickAttribute)
        {
            link.Dropped.push_back(attribute.Whole);
        }
    }
    link.Named = gumbo_get_attribute(&element.attributes, "aria-label") != nullptr ||
                 gumbo_get_attribute(&element.attributes, "aria-labelledby") != nullptr;
}

LinkLayout ReadLinkLayout(const ParsedHtml& html, const PageStructure& structure, const std::string& decoderUrl)
{
    LinkLayout layout;
    const char* const base = html.Source().data();
    struct Frame
    {
        const GumboNode* Node;
        LinkRoom Room;
        bool InTemplate;
    };
    std::vector<Frame> stack{{html.Output()->document, LinkRoom::Free, false}};
    while (!stack.empty())
    {
        const Frame frame = stack.back();
        stack.pop_back();
        const GumboNode* node = frame.Node;
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
        {
            const GumboStringPiece& raw = node->v.text.original_text;
            if (raw.length > 0 && raw.data >= base)
            {
                const auto begin = static_cast<std::uint32_t>(raw.data - base);
                layout.Texts.push_back({begin, begin + static_cast<std::uint32_t>(raw.length), frame.Room, node});
            }
            continue;
        }
        if (node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        LinkRoom inside = frame.Room;
        if (node->type != GUMBO_NODE_DOCUMENT)
        {
            const GumboElement& element = node->v.element;
            const bool written = element.original_tag.length > 0 && element.original_tag.data >= base;
            const auto tagBegin = static_cast<std::uint32_t>(element.start_pos.offset);
            const auto tagEnd = tagBegin + static_cast<std::uint32_t>(element.original_tag.length);
            const bool htmlElement = element.tag_namespace == GUMBO_NAMESPACE_HTML;
            bool mailtoLink = false;
            if (htmlElement && element.tag == GUMBO_TAG_A && written)
            {
                mailtoLink = IsMailtoLinkStart(structure, tagBegin, tagEnd);
                LinkTag link{tagBegin, tagEnd, frame.Room, node, 0, false, {}};
                if (mailtoLink)
                    ReadLinkTag(element, html.Source(), link);
                layout.Links.push_back(std::move(link));
            }
            else if (htmlElement && element.tag == GUMBO_TAG_A)
            {
                // A link the parser reconstructed (an <a> left open across a <p>) has no tag of its
                // own; it stands for the one written before it.
                const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
                mailtoLink = href != nullptr && href->original_value.length > 0 &&
                             IsMailtoLinkStart(structure, static_cast<std::uint32_t>(href->original_value.data - base),
                                               static_cast<std::uint32_t>(href->original_value.data - base) + 1);
            }
            if (htmlElement && element.tag == GUMBO_TAG_HEAD && element.original_end_tag.length > 0)
                layout.HeadEndTag = static_cast<std::uint32_t>(element.end_pos.offset);
            if (htmlElement && element.tag == GUMBO_TAG_BASE && written && !frame.InTemplate && !layout.Base &&
                gumbo_get_attribute(&element.attributes, "href") != nullptr)
                layout.Base = tagBegin;
            if (htmlElement && element.tag == GUMBO_TAG_SCRIPT && !frame.InTemplate && written)
            {
                // Inside a template a script never runs; with nomodule or another type it runs not.
                const GumboAttribute* src = gumbo_get_attribute(&element.attributes, "src");
                if (src != nullptr && decoderUrl == src->value && RunsItsSource(element))
                    layout.DecoderScripts.push_back(tagBegin);
            }
            inside = RoomInside(element, frame.Room, mailtoLink);
        }
        const bool inTemplate = frame.InTemplate || node->type == GUMBO_NODE_TEMPLATE;
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), inside, inTemplate});
    }
    std::sort(layout.Links.begin(), layout.Links.end(),
              [](const LinkTag& a, const LinkTag& b) { return a.Begin < b.Begin; });
    return layout;
}

bool IsUrlBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// The href as the browser's URL parser takes it: without the controls and spaces around it, and
// without the tabs and line breaks inside it.
std::string Trimmed(std::string_view url)
{
    while (!url.empty() && IsUrlBlank(url.front()))
        url.remove_prefix(1);
    while (!url.empty() && IsUrlBlank(url.back()))
        url.remove_suffix(1);
    std::string out;
    for (char c : url)
    {
        if (c != '\t' && c != '\n' && c != '\r')
            out.push_back(c);
    }
    return out;
}

// ---- where a match is only part of what the text says

char32_t CodePointAt(std::string_view text, std::size_t i, std::size_t& length)
{
    char32_t c = 0xFFFD;
    length = DecodeUtf8At(text, i, c);
    if (length == 0)
        length = 1;
    return c;
}

std::size_t StartBefore(std::string_view text, std::size_t i)
{
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
        --j;
    return j;
}

// The characters RFC 5322 takes in a local part that the harvesters' pattern does not.
bool IsOtherAtext(char32_t c)
{
    return c < 0x80 && std::string_view("!#$&'*/=?^`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The run of characters that a match stands in: before it the local part's other characters and
// letters (a letter beyond ASCII on a page whose pattern takes none), after it letters, digits,
// and a dot or hyphen that goes on with one. A run that begins with no letter or digit (a quote
// before the address) begins at the match's own characters.
AddressMatch RunAround(std::string_view text, const AddressMatch& match)
{
    AddressMatch run = match;
    while (run.Begin > 0)
    {
        const std::size_t before = StartBefore(text, run.Begin);
        std::size_t length = 0;
        const char32_t c = CodePointAt(text, before, length);
        if (!IsOtherAtext(c) && !IsLetterOrDigit(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-')
            break;
        run.Begin = before;
    }
    while (run.Begin < match.Begin)
    {
        std::size_t length = 0;
        if (IsLetterOrDigit(CodePointAt(text, run.Begin, length)))
            break;
        run.Begin += length;
    }
    while (run.End < text.size())
    {
        std::size_t length = 0;
        const char32_t c = CodePointAt(text, run.End, length);
        if (IsLetterOrDigit(c) || c == '_')
        {
            run.End += length;
            continue;
        }
        std::size_t nextLength = 0;
        if ((c == '.' || c == '-') && run.End + 1 < text.size() &&
            IsLetterOrDigit(CodePointAt(text, run.End + 1, nextLength)))
        {
            run.End += 1 + nextLength;
            continue;
        }
        break;
    }
    return run;
}

// ---- names that tell several click links apart

bool IsContextBlock(const GumboNode* node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return true;
    if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    switch (node->v.element.tag)
    {
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return true;
    default:
        return false;
    }
}

bool IsHtml(const GumboNode* node, GumboTag tag)
{
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
           node->v.element.tag == tag;
}

const GumboVector& ChildrenOf(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// The text of a node as a reader sees it, the marked node (a link) as '\x01' and, in the marked
// text node, its address of that number.
constexpr std::size_t kFirstPiece = static_cast<std::size_t>(-1); // the node is an address's first piece

struct Mark
{
    const GumboNode* Node = nullptr;
    std::size_t Match = 0; // in a text node: which of its addresses
    bool Unicode = true;
    std::string Before = {}; // of an address's first piece: the node's text before it
};

void AppendText(const GumboNode* node, const Mark& mark, std::string& out)
{
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty())
    {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE)
        {
            const std::string_view text = n->v.text.text;
            const std::vector<AddressMatch> matches =
                n == mark.Node ? FindRealAddresses(text, mark.Unicode) : std::vector<AddressMatch>();
            if (n == mark.Node && mark.Match == kFirstPiece)
            {
                out.append(mark.Before);
                out.push_back('\x01');
            }
            else if (mark.Match < matches.size())
            {
                out.append(text.substr(0, matches[mark.Match].Begin));
                out.push_back('\x01');
                out.append(text.substr(matches[mark.Match].End));
            }
            else
            {
                out.append(text);
            }
            continue;
        }
        if (n == mark.Node)
        {
            out.push_back('\x01');
            continue;
        }
        if ((n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) || IsHtml(n, GUMBO_TAG_SCRIPT) ||
            IsHtml(n, GUMBO_TAG_STYLE))
            continue;
        const GumboVector& children = ChildrenOf(n);
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

bool IsNameBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Blanks made one, the punctuation that joins it to the address cut off, at most some words:
// the words nearest the address (the end of what stands before it, the start of what follows).
std::string Cleaned(std::string_view text, bool keepEnd)
{
    std::string out;
    for (const char c : text)
    {
        if (IsNameBlank(c) || c == '\x01' || c == '\x02')
        {
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        }
        else
        {
            out.push_back(c);
        }
    }
    // ASCII punctuation, and the en and em dash, at either end.
    const auto cutAtEnd = [&](bool back) {
        for (const std::string_view dash : {std::string_view("\xE2\x80\x93"), std::string_view("\xE2\x80\x94")})
        {
            if (out.size() >= 3 && (back ? out.compare(out.size() - 3, 3, dash) : out.compare(0, 3, dash)) == 0)
                return std::size_t{3};
        }
        const char c = back ? out.back() : out.front();
        return std::string_view(" :;,.-()[]/|").find(c) != std::string_view::npos ? std::size_t{1} : std::size_t{0};
    };
    for (std::size_t n = 0; !out.empty() && (n = cutAtEnd(true)) > 0;)
        out.erase(out.size() - n);
    for (std::size_t n = 0; !out.empty() && (n = cutAtEnd(false)) > 0;)
        out.erase(0, n);
    constexpr std::size_t kMost = 60;
    if (out.size() > kMost)
    {
        if (keepEnd)
        {
            const std::size_t space = out.find(' ', out.size() - kMost);
            out.erase(0, space == std::string::npos ? out.size() : space + 1);
        }
        else
        {
            const std::size_t space = out.rfind(' ', kMost);
            out.erase(space == std::string::npos ? 0 : space);
        }
    }
    if (!FindRealAddresses(out, true).empty() || !IsValidUtf8(out))
        return {};
    // Words, not only marks: a quote or a bracket tells no link from another.
    for (std::size_t i = 0, length = 0; i < out.size(); i += length)
    {
        if (IsLetterOrDigit(CodePointAt(out, i, length)))
            return out;
    }
    return {};
}

// What stands around the mark in a block's text: the words before it in its sentence (back to
// another address), else those after it.
std::string SentenceAround(std::string text, bool unicode)
{
    // Every other address stands apart like a sentence's end.
    const std::vector<AddressMatch> others = FindRealAddresses(text, unicode);
    for (auto it = others.rbegin(); it != others.rend(); ++it)
        text.replace(it->Begin, it->End - it->Begin, "\x02");
    const std::size_t mark = text.find('\x01');
    if (mark == std::string::npos)
        return {};
    const auto endsSentence = [&](std::size_t i) {
        return text[i] == '\x02' || text[i] == '\x01' ||
               ((text[i] == '.' || text[i] == '!' || text[i] == '?') && i + 1 < text.size() &&
                IsNameBlank(text[i + 1]));
    };
    std::size_t begin = mark;
    while (begin > 0 && !endsSentence(begin - 1))
        --begin;
    std::string before = Cleaned(std::string_view(text).substr(begin, mark - begin), true);
    if (!before.empty())
        return before;
    std::size_t end = mark + 1;
    while (end < text.size() && !endsSentence(end))
        ++end;
    return Cleaned(std::string_view(text).substr(mark + 1, end - mark - 1), false);
}

std::string TextOf(const GumboNode* node)
{
    std::string text;
    AppendText(node, {}, text);
    return text;
}

// What the page says about the link at mark: its table row's header, its definition term, or the
// words of its list item or sentence.
std::string ContextOf(const Mark& mark)
{
    for (const GumboNode* up = mark.Node->parent; up != nullptr && !IsHtml(up, GUMBO_TAG_TABLE); up = up->parent)
    {
        if ((IsHtml(up, GUMBO_TAG_TD) || IsHtml(up, GUMBO_TAG_TH)) && up->parent != nullptr &&
            IsHtml(up->parent, GUMBO_TAG_TR))
        {
            const GumboVector& cells = up->parent->v.element.children;
            for (unsigned i = 0; i < cells.length; ++i)
            {
                const auto* cell = static_cast<const GumboNode*>(cells.data[i]);
                if (cell != up && IsHtml(cell, GUMBO_TAG_TH))
                {
                    if (std::string header = Cleaned(TextOf(cell), false); !header.empty())
                        return header;
                    break;
                }
            }
            break;
        }
        if (IsHtml(up, GUMBO_TAG_DD) && up->parent != nullptr)
        {
            const GumboVector& siblings = ChildrenOf(up->parent);
            for (unsigned i = up->index_within_parent; i > 0; --i)
            {
                const auto* sibling = static_cast<const GumboNode*>(siblings.data[i - 1]);
                if (IsHtml(sibling, GUMBO_TAG_DT))
                {
                    if (std::string term = Cleaned(TextOf(sibling), false); !term.empty())
                        return term;
                    break;
                }
            }
            break;
        }
    }
    const GumboNode* block = mark.Node->parent;
    while (block != nullptr && block->parent != nullptr && !IsContextBlock(block))
        block = block->parent;
    if (block == nullptr)
        return {};
    std::string text;
    AppendText(block, mark, text);
    return SentenceAround(std::move(text), mark.Unicode);
}

// A click link waiting for its name.
struct Pending
{
    enum class Form
    {
        NewLink,   // an address in text becomes a whole link
        HrefValue, // a mailto: link's quoted value becomes the fallback and the stored form
        WholeHref  // a mailto: link under <base href> without fallback: its href attribute goes
    } What;
    std::uint32_t Begin;
    std::uint32_t End;
    std::string Url;
    bool Labelled; // it shows the label, and so needs a name where several do
    Mark Context;
    std::string Name;
};

// Names for the links that show the label where they lead to different addresses: the label and
// what the page says around each, else the label and the address's number in the page.
void NameLabelledLinks(std::vector<Pending>& links, std::string_view label)
{
    std::map<std::string, std::size_t> numbers; // URL after the scheme, in the order of the page
    for (const Pending& link : links)
    {
        if (link.Labelled)
            numbers.emplace(ClickStoredForm(link.Url), numbers.size() + 1);
    }
    if (numbers.size() < 2)
        return;
    std::map<std::string, std::string> contextUrl; // a context, and the one URL that has it ("" for several)
    std::vector<std::string> contexts(links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        if (!links[i].Labelled)
            continue;
        contexts[i] = ContextOf(links[i].Context);
        const std::string url = ClickStoredForm(links[i].Url);
        const auto [it, inserted] = contextUrl.emplace(contexts[i], url);
        if (!inserted && it->second != url)
            it->second.clear();
    }
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        if (!links[i].Labelled)
            continue;
        const bool telling = !contexts[i].empty() && !contextUrl[contexts[i]].empty();
        links[i].Name = std::string(label) +
                        (telling ? ": " + contexts[i] : " " + std::to_string(numbers[ClickStoredForm(links[i].Url)]));
    }
}

// Whether the text of a link is its addresses and nothing else: then it shows the label alone.
bool OnlyAddresses(const GumboNode* link, bool unicode)
{
    std::string text = TextOf(link);
    const std::vector<AddressMatch> matches = FindRealAddresses(text, unicode);
    if (matches.empty())
        return false;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
    {
        const AddressMatch run = RunAround(text, *it);
        text.erase(run.Begin, run.End - run.Begin);
    }
    return std::all_of(text.begin(), text.end(), IsNameBlank);
}

// An address in a mailto: URL as RFC 6068 writes it ("%" as "%25"; the pattern takes no other
// character that needs an escape there).
std::string MailtoOf(std::string_view address)
{
    std::string url = "mailto:";
    for (const char c : address)
    {
        if (c == '%')
            url.append("%25");
        else
            url.push_back(c);
    }
    return url;
}

// The plan of one page's click links, made in steps: the mailto: links, the addresses split by
// inline tags, the addresses in text, then the links written and the decoder added once.
class ClickPlanner
{
public:
    ClickPlanner(const Page& page, PageParse& parse, const ClickProtection& options)
        : page_(page), parse_(parse), options_(options), text_(page.Text()),
          structure_(ReadStructure(parse.Html(), false)),
          layout_(ReadLinkLayout(parse.Html(), structure_, options.DecoderUrl)), charset_(page.PageCharset),
          unicode_(charset_ == Charset::Utf8),
          keepHighBytes_(charset_ == Charset::Windows1252 && !page.CharsetDeclared),
          underBase_(layout_.Base.has_value()), plan_(page), label_(ClickLinkText("", options.Link))
    {
    }

    Protection Plan()
    {
        PlanMailtoLinks();
        ProposeInAttributesAndDataBlocks(page_, structure_, plan_);
        PlanSplitAddresses();
        PlanTextAddresses();
        NameLabelledLinks(links_, label_);
        AddDecoder(WriteLinks());
        return Finish();
    }

private:
    // A mailto: link that can become a click link keeps its element; any other gets references.
    void PlanMailtoLinks()
    {
        for (const HrefValue& href : structure_.MailtoHrefs)
        {
            const auto tag = std::upper_bound(layout_.Links.begin(), layout_.Links.end(), href.Begin,
                                              [](std::uint32_t o, const LinkTag& l) { return o < l.Begin; });
            const LinkTag* link =
                tag != layout_.Links.begin() && href.Begin < std::prev(tag)->End ? &*std::prev(tag) : nullptr;
            if (link == nullptr || link->Outer != LinkRoom::Free)
            {
                plan_.Propose(href.Begin, href.End, MailtoHrefReferences(href, charset_, keepHighBytes_));
                continue;
            }
            // A second href and a data-tarnwerk of the page's own go: the first of two is the one a
            // browser keeps, and the decoder must read the stored form written here.
            for (const Range& dropped : link->Dropped)
                plan_.Propose(dropped.Begin, dropped.End, "");
            const std::uint32_t quote = href.Quoted ? 1 : 0;
            Pending pending{Pending::Form::HrefValue,
                            href.Begin - quote,
                            href.End + quote,
                            std::string(Trimmed(href.Value)),
                            !link->Named && OnlyAddresses(link->Node, unicode_),
                            Mark{link->Node, 0, unicode_},
                            {}};
            if (underBase_ && !options_.Link.Fallback)
            {
                pending.What = Pending::Form::WholeHref;
                pending.Begin = link->HrefName;
            }
            links_.push_back(std::move(pending));
        }
    }

    // One link of the whole where a split address holds whole elements, else each text piece as
    // references.
    void PlanSplitAddresses()
    {
        // Addresses split by inline tags: one link of the whole where it holds whole elements, else each
        // text piece as references.
        byOffset_ = layout_.Texts;
        std::sort(byOffset_.begin(), byOffset_.end(),
                  [](const TextRoom& a, const TextRoom& b) { return a.Begin < b.Begin; });
        const std::vector<SplitAddress> splits = FindSplitAddresses(parse_.Html(), structure_, text_, unicode_);
        // Where addresses read within one text node stand (their runs): a split address that overlaps
        // one leaves it to its own edit, and has the rest of its pieces written as references.
        std::vector<Span> withinNodes;
        for (const TextRoom& room : splits.empty() ? std::vector<TextRoom>() : byOffset_)
        {
            const MappedText shown =
                DecodeReferences(Identity(text_.substr(room.Begin, room.End - room.Begin), room.Begin));
            for (const AddressMatch& match : FindRealAddresses(shown.Text, unicode_))
            {
                const AddressMatch run = RunAround(shown.Text, match);
                withinNodes.push_back({shown.Offsets[run.Begin],
                                       run.End < shown.Offsets.size() ? shown.Offsets[run.End] : room.End,
                                       Place::Text});
            }
        }
        for (const SplitAddress& split : splits)
        {
            const bool overlaps = std::any_of(split.Pieces.begin(), split.Pieces.end(), [&](const Span& piece) {
                return std::any_of(withinNodes.begin(), withinNodes.end(),
                                   [&](const Span& w) { return piece.Begin < w.End && w.Begin < piece.End; });
            });
            if (overlaps)
            {
                for (const Span& piece : PiecesOutside(split.Pieces, withinNodes))
                    plan_.Propose(piece.Begin, piece.End, PieceAsReferences(text_, piece, charset_));
                continue;
            }
            const TextRoom* first = Holding(byOffset_, split.Pieces.front().Begin);
            const LinkRoom room = first != nullptr ? first->Room : LinkRoom::NoLinkPossible;
            const bool oneRoom = std::all_of(split.Pieces.begin(), split.Pieces.end(), [&](const Span& piece) {
                const TextRoom* in = Holding(byOffset_, piece.Begin);
                return in != nullptr && in->Room == room;
            });
            const std::uint32_t begin = split.Pieces.front().Begin;
            const std::uint32_t end = split.Pieces.back().End;
            taken_.push_back({begin, end});
            if (oneRoom && split.Whole && room == LinkRoom::Free)
            {
                links_.push_back(
                    {Pending::Form::NewLink,
                     begin,
                     end,
                     MailtoOf(split.Address),
                     true,
                     Mark{first->Node, kFirstPiece, unicode_,
                          DecodeReferences(Identity(text_.substr(first->Begin, begin - first->Begin), 0)).Text},
                     {}});
            }
            else if (oneRoom && split.Whole && room == LinkRoom::InMailtoLink)
            {
                plan_.Propose(begin, end, EscapeHtml(label_, charset_));
            }
            else if (oneRoom && room == LinkRoom::InMailtoLink)
            {
                // The link's text, its pieces in elements that begin or end between them: the label in
                // the first piece, the others empty.
                for (const Span& piece : split.Pieces)
                    plan_.Propose(piece.Begin, piece.End,
                                  &piece == &split.Pieces.front() ? EscapeHtml(label_, charset_) : "");
            }
            else
            {
                for (const Span& piece : split.Pieces)
                    plan_.Propose(piece.Begin, piece.End, PieceAsReferences(text_, piece, charset_));
            }
        }
    }

    // Every address in a text node: a click link, the label inside a mailto: link's text, or
    // references where no link can stand or the text goes on with the address.
    void PlanTextAddresses()
    {
        const auto inSplit = [&](std::uint32_t begin, std::uint32_t end) {
            return std::any_of(taken_.begin(), taken_.end(),
                               [&](const Range& r) { return begin < r.End && r.Begin < end; });
        };
        for (const TextRoom& room : layout_.Texts)
        {
            if (PlaceOf(structure_, room.Begin) != Place::Text && PlaceOf(structure_, room.End - 1) != Place::Text)
                continue;
            // Addresses as the browser shows them, references decoded: a page protected by the
            // default method before is made anew.
            const MappedText shown =
                DecodeReferences(Identity(text_.substr(room.Begin, room.End - room.Begin), room.Begin));
            const auto sourceAt = [&](std::size_t i) { return i < shown.Offsets.size() ? shown.Offsets[i] : room.End; };
            std::size_t done = 0; // in shown: where the last edit ended
            const std::vector<AddressMatch> matches = FindRealAddresses(shown.Text, unicode_);
            for (std::size_t k = 0; k < matches.size(); ++k)
            {
                const AddressMatch& match = matches[k];
                AddressMatch run = RunAround(shown.Text, match);
                const bool continued = run.Begin != match.Begin || run.End != match.End;
                run.Begin = std::max(run.Begin, done);
                const std::uint32_t begin = sourceAt(run.Begin);
                const std::uint32_t end = sourceAt(run.End);
                if (begin >= end || PlaceOf(structure_, begin) != Place::Text ||
                    PlaceOf(structure_, end - 1) != Place::Text || inSplit(begin, end))
                    continue;
                done = run.End;
                const std::string_view address =
                    std::string_view(shown.Text).substr(match.Begin, match.End - match.Begin);
                const std::string_view whole = std::string_view(shown.Text).substr(run.Begin, run.End - run.Begin);
                if (room.Room == LinkRoom::InMailtoLink)
                {
                    // The link's text: the whole run is the label (not "o'" and the label).
                    plan_.Propose(begin, end, EscapeHtml(label_, charset_));
                }
                else if (room.Room == LinkRoom::Free && !continued)
                {
                    links_.push_back({Pending::Form::NewLink,
                                      begin,
                                      end,
                                      MailtoOf(address),
                                      true,
                                      Mark{room.Node, k, unicode_},
                                      {}});
                }
                else
                {
                    // Where no link can stand, or where a link would lead to part of what the text
                    // says (o'brien@..., müller@... on a page whose pattern takes no umlaut): references
                    // for all of it.
                    plan_.Propose(begin, end, PageReferences(continued ? whole : address, charset_));
                    if (continued && room.Room == LinkRoom::Free)
                        notes_.push_back({page_.SourceOffset(begin), page_.SourceOffset(end), std::string(whole),
                                          Place::ContinuedAddress});
                }
            }
        }
    }

    // The links as their forms write them; where the first of them stands (in the text's offsets).
    std::optional<std::uint32_t> WriteLinks()
    {
        std::optional<std::uint32_t> firstLink; // in the text's offsets
        for (const Pending& link : links_)
        {
            const std::string named =
                link.Name.empty() ? std::string() : " aria-label=\"" + EscapeHtml(link.Name, charset_) + "\"";
            switch (link.What)
            {
            case Pending::Form::NewLink:
                plan_.Propose(link.Begin, link.End,
                              ClickLink(link.Url, label_, options_.Link, charset_, link.Name, underBase_));
                firstLink = std::min(firstLink.value_or(link.Begin), link.Begin);
                break;
            case Pending::Form::HrefValue:
            case Pending::Form::WholeHref: {
                const std::string attributes = link.What == Pending::Form::WholeHref
                                                   ? ClickAttributesWithoutHref(link.Url)
                                                   : ClickHrefReplacement(link.Url, options_.Link, charset_);
                plan_.Propose(link.Begin, link.End, attributes + named);
                const auto tag = std::upper_bound(layout_.Links.begin(), layout_.Links.end(), link.Begin,
                                                  [](std::uint32_t o, const LinkTag& l) { return o < l.Begin; });
                firstLink = std::min(firstLink.value_or(std::prev(tag)->Begin), std::prev(tag)->Begin);
                break;
            }
            }
        }
        return firstLink;
    }

    void AddDecoder(std::optional<std::uint32_t> firstLink)
    {
        // Under <base href> a root-relative or relative decoder URL would be read against the base: the
        // script stands before the base element, where the page's own URL is the base.
        const bool beforeBase = underBase_ && UrlScheme(options_.DecoderUrl).empty();
        const bool loads = std::any_of(layout_.DecoderScripts.begin(), layout_.DecoderScripts.end(),
                                       [&](std::uint32_t at) { return !beforeBase || at < *layout_.Base; });
        if (firstLink && !loads)
        {
            const std::uint32_t at = beforeBase ? *layout_.Base : layout_.HeadEndTag.value_or(*firstLink);
            const std::string integrity =
                NamesOtherOrigin(options_.DecoderUrl)
                    ? " integrity=\"" + std::string(ClickDecoderIntegrity()) + "\" crossorigin=\"anonymous\""
                    : std::string();
            plan_.Propose(at, at,
                          "<script src=\"" + EscapeHtml(options_.DecoderUrl, charset_) + "\"" + integrity +
                              " defer></script>");
        }
    }

    Protection Finish()
    {
        Protection protection = plan_.Take();
        // The notes of runs written as references, among those the plan left out, in the page's order.
        for (LeftAddress& note : notes_)
        {
            const bool written = std::any_of(protection.Edits.begin(), protection.Edits.end(),
                                             [&](const Edit& e) { return e.Begin == note.Begin; });
            if (written)
                protection.LeftAlone.push_back(std::move(note));
        }
        std::stable_sort(protection.LeftAlone.begin(), protection.LeftAlone.end(),
                         [](const LeftAddress& a, const LeftAddress& b) { return a.Begin < b.Begin; });
        return protection;
    }

    const Page& page_;
    PageParse& parse_;
    const ClickProtection& options_;
    const std::string_view text_;
    const PageStructure structure_;
    const LinkLayout layout_;
    const Charset charset_;
    const bool unicode_;
    const bool keepHighBytes_;
    const bool underBase_;
    EditPlan plan_;
    const std::string label_;
    std::vector<Pending> links_;
    std::vector<LeftAddress> notes_;
    std::vector<TextRoom> byOffset_;
    std::vector<Range> taken_; // by split addresses, in the page's order
};

} // namespace

Protection PlanClickProtection(const Page& page, PageParse& parse, const ClickProtection& options)
{
    return ClickPlanner(page, parse, options).Plan();
}

} // namespace tarnwerk::cli
