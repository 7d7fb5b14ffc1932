#include "cli/protect/ClickPage.h"

#include "cli/core/Text.h"
#include "cli/html/Html.h"
#include "cli/levels/Addresses.h"

#include <algorithm>
#include <gumbo.h>
#include <optional>

namespace tarnwerk::cli
{
namespace
{

// Whether a click link, itself an <a>, can stand where a text is.
enum class LinkRoom
{
    Free,          // a link can stand here
    InMailtoLink,  // the text of a mailto: link: the link itself becomes the click link
    NoLinkPossible // the title, an option, a button, another link, foreign content
};

struct TextRoom
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    LinkRoom Room = LinkRoom::Free;
};

struct LinkLayout
{
    std::vector<TextRoom> Texts;                                        // in tree order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> LinkStartTags; // of the <a> elements, sorted
    std::optional<std::uint32_t> HeadEndTag;                            // where "</head>" begins
    bool LoadsDecoder = false;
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
    default:
        return LinkRoom::Free;
    }
}

LinkLayout ReadLinkLayout(const ParsedHtml& html, const PageStructure& structure, const std::string& decoderUrl)
{
    LinkLayout layout;
    const char* const base = html.Source().data();
    struct Frame
    {
        const GumboNode* Node;
        LinkRoom Room;
    };
    std::vector<Frame> stack{{html.Output()->document, LinkRoom::Free}};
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
                layout.Texts.push_back({begin, begin + static_cast<std::uint32_t>(raw.length), frame.Room});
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
                layout.LinkStartTags.emplace_back(tagBegin, tagEnd);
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
            if (htmlElement && element.tag == GUMBO_TAG_SCRIPT)
            {
                const GumboAttribute* src = gumbo_get_attribute(&element.attributes, "src");
                layout.LoadsDecoder = layout.LoadsDecoder || (src != nullptr && decoderUrl == src->value);
            }
            inside = RoomInside(element, frame.Room, mailtoLink);
        }
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), inside});
    }
    std::sort(layout.LinkStartTags.begin(), layout.LinkStartTags.end());
    return layout;
}

bool IsUrlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The href as a browser takes it: without the blanks around it.
std::string_view Trimmed(std::string_view url)
{
    while (!url.empty() && IsUrlBlank(url.front()))
        url.remove_prefix(1);
    while (!url.empty() && IsUrlBlank(url.back()))
        url.remove_suffix(1);
    return url;
}

} // namespace

Protection PlanClickProtection(const Page& page, PageParse& parse, const ClickProtection& options)
{
    const std::string_view text = page.Text();
    const PageStructure structure = ReadStructure(parse.Html(), false);
    const LinkLayout layout = ReadLinkLayout(parse.Html(), structure, options.DecoderUrl);
    const Charset charset = page.PageCharset;
    const bool keepHighBytes = charset == Charset::Windows1252 && !page.CharsetDeclared;

    EditPlan plan(page);
    std::optional<std::uint32_t> firstLink; // in the text's offsets
    const auto linkAt = [&](std::uint32_t offset) { firstLink = firstLink ? std::min(*firstLink, offset) : offset; };

    for (const HrefValue& href : structure.MailtoHrefs)
    {
        const auto tag = std::upper_bound(layout.LinkStartTags.begin(), layout.LinkStartTags.end(),
                                          std::make_pair(href.Begin, UINT32_MAX));
        if (tag != layout.LinkStartTags.begin() && href.Begin < std::prev(tag)->second)
        {
            // The value with its quotes: the click link's attributes take their place.
            const std::uint32_t quote = href.Quoted ? 1 : 0;
            plan.Propose(href.Begin - quote, href.End + quote,
                         ClickHrefReplacement(Trimmed(href.Value), options.Link, charset));
            linkAt(std::prev(tag)->first);
            continue;
        }
        plan.Propose(href.Begin, href.End, MailtoHrefReferences(href, charset, keepHighBytes));
    }

    const std::string label = ClickLinkText("", options.Link);
    for (const TextRoom& room : layout.Texts)
    {
        if (PlaceOf(structure, room.Begin) != Place::Text && PlaceOf(structure, room.End - 1) != Place::Text)
            continue;
        // Addresses as the browser shows them, references decoded: a page protected by the
        // default method before is made anew.
        const MappedText shown = DecodeReferences(Identity(text.substr(room.Begin, room.End - room.Begin), room.Begin));
        for (const AddressMatch& match : FindAddresses(shown.Text, charset == Charset::Utf8))
        {
            const std::uint32_t begin = shown.Offsets[match.Begin];
            const std::uint32_t end = match.End < shown.Offsets.size() ? shown.Offsets[match.End] : room.End;
            if (PlaceOf(structure, begin) != Place::Text || PlaceOf(structure, end - 1) != Place::Text)
                continue;
            const std::string_view address = std::string_view(shown.Text).substr(match.Begin, match.End - match.Begin);
            if (room.Room == LinkRoom::InMailtoLink)
            {
                plan.Propose(begin, end, EscapeHtml(label, charset));
            }
            else if (room.Room == LinkRoom::Free)
            {
                plan.Propose(begin, end, ClickLink("mailto:" + std::string(address), label, options.Link, charset));
                linkAt(begin);
            }
            else
            {
                plan.Propose(begin, end, PageReferences(address, charset));
            }
        }
    }

    if (firstLink && !layout.LoadsDecoder)
    {
        const std::uint32_t at = layout.HeadEndTag.value_or(*firstLink);
        plan.Propose(at, at, "<script src=\"" + EscapeHtml(options.DecoderUrl, charset) + "\" defer></script>");
    }
    return plan.Take();
}

} // namespace tarnwerk::cli
