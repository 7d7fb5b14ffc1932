#include "cli/protect/ClickLayout.h"

#include "cli/core/Text.h"
#include "cli/protect/Click.h"

#include <algorithm>

namespace tarnwerk::cli
{
namespace
{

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
    while (i < tag.size() && !IsHtmlBlank(tag[i]) && tag[i] != '/' && tag[i] != '>')
        ++i;
    while (i < tag.size())
    {
        const std::size_t before = i;
        while (i < tag.size() && (IsHtmlBlank(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= tag.size() || tag[i] == '>')
            break;
        const std::size_t name = i;
        while (i < tag.size() && !IsHtmlBlank(tag[i]) && tag[i] != '/' && tag[i] != '>' && (tag[i] != '=' || i == name))
            ++i;
        RawAttribute attribute;
        attribute.Name = at + static_cast<std::uint32_t>(name);
        attribute.LowerName = AsciiLower(tag.substr(name, i - name));
        std::size_t j = i;
        while (j < tag.size() && IsHtmlBlank(tag[j]))
            ++j;
        if (j < tag.size() && tag[j] == '=')
        {
            ++j;
            while (j < tag.size() && IsHtmlBlank(tag[j]))
                ++j;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\''))
            {
                const std::size_t close = tag.find(tag[j], j + 1);
                j = close == std::string_view::npos ? tag.size() : close + 1;
            }
            else
            {
                while (j < tag.size() && !IsHtmlBlank(tag[j]) && tag[j] != '>')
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

} // namespace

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

namespace
{

bool IsUrlBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

} // namespace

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

} // namespace tarnwerk::cli
