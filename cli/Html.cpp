#include "cli/Html.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>

namespace tarnwerk::cli
{
namespace
{

std::string_view View(const GumboStringPiece& piece)
{
    return {piece.data, piece.length};
}

bool IsTextNode(const GumboNode* node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

const GumboVector& Children(const GumboNode* node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string LowerNoBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        if (IsBlank(c))
            continue;
        out.push_back(AsciiLower(c));
    }
    return out;
}

bool IsHidden(const GumboElement& element)
{
    if (gumbo_get_attribute(&element.attributes, "hidden") != nullptr)
        return true;
    const GumboAttribute* style = gumbo_get_attribute(&element.attributes, "style");
    if (style == nullptr)
        return false;
    const std::string declarations = LowerNoBlanks(style->value);
    return declarations.find("display:none") != std::string::npos ||
           declarations.find("visibility:hidden") != std::string::npos;
}

bool IsBlock(GumboTag tag)
{
    // clang-format off
    switch (tag)
    {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY: case GUMBO_TAG_BR: case GUMBO_TAG_CAPTION: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: case GUMBO_TAG_HEAD: case GUMBO_TAG_HEADER: case GUMBO_TAG_HR: case GUMBO_TAG_HTML:
    case GUMBO_TAG_LEGEND: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL: case GUMBO_TAG_OPTION: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_TR: case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
    // clang-format on
}

// The place of the text inside an element, for the element's own children.
Place TextPlaceInside(const GumboElement& element, Place outer)
{
    if (outer != Place::Text)
        return outer;
    switch (element.tag)
    {
    case GUMBO_TAG_SCRIPT:
        return Place::Script;
    case GUMBO_TAG_STYLE:
        return Place::Style;
    case GUMBO_TAG_TEXTAREA:
        return Place::Textarea;
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
        return Place::RawText;
    default:
        return Place::Text;
    }
}

bool StartsWithMailto(std::string_view value)
{
    std::size_t i = 0;
    while (i < value.size() && IsBlank(value[i]))
        ++i;
    constexpr std::string_view scheme = "mailto:";
    if (value.size() - i < scheme.size())
        return false;
    for (std::size_t k = 0; k < scheme.size(); ++k)
    {
        const char c = value[i + k];
        if (AsciiLower(c) != scheme[k])
            return false;
    }
    return true;
}

// The parser's decoded text of a node tied to source offsets: the references of the raw text are
// decoded here with their offsets, then matched against the parser's text, which drops what the
// raw range holds besides text (a stray end tag the parser ignored) and turns CR LF into LF.
MappedText MapNodeText(std::string_view raw, std::uint32_t begin, std::string_view parsed, bool decode)
{
    const MappedText identity = Identity(raw, begin);
    const MappedText mine = decode ? DecodeReferences(identity) : identity;
    MappedText mapped;
    mapped.Text.assign(parsed);
    mapped.Offsets.resize(parsed.size(), begin);
    std::size_t i = 0;
    for (std::size_t j = 0; j < parsed.size(); ++j)
    {
        while (i < mine.Text.size() && mine.Text[i] != parsed[j] &&
               !(mine.Text[i] == '\r' && parsed[j] == '\n' && (i + 1 == mine.Text.size() || mine.Text[i + 1] != '\n')))
            ++i;
        if (i == mine.Text.size())
        {
            // Out of step (text the parser made up): the rest stands at the node's start.
            std::fill(mapped.Offsets.begin() + static_cast<std::ptrdiff_t>(j), mapped.Offsets.end(), begin);
            break;
        }
        mapped.Offsets[j] = mine.Offsets[i++];
    }
    return mapped;
}

struct Frame
{
    const GumboNode* Node;
    Place TextPlace;
    bool Visible;
    bool Leaving;
};

// One walk over the tree in document order (an explicit stack: a page's nesting has no limit the
// thread's stack would keep), one member per kind of node.
class StructureReader
{
public:
    StructureReader(const ParsedHtml& html, bool withVisibleText)
        : html_(html), base_(html.Source().data()), withVisibleText_(withVisibleText)
    {
    }

    PageStructure Read()
    {
        std::vector<Frame> stack{{html_.Output()->document, Place::Text, true, false}};
        while (!stack.empty())
        {
            const Frame frame = stack.back();
            stack.pop_back();
            const GumboNode* node = frame.Node;
            if (frame.Leaving)
                LeaveBlock(frame);
            else if (IsTextNode(node))
                ReadText(frame);
            else if (node->type == GUMBO_NODE_COMMENT)
                ReadComment(node->v.text);
            else if (node->type == GUMBO_NODE_DOCUMENT || IsElement(node))
                EnterContainer(frame, stack);
        }
        Finish();
        return std::move(structure_);
    }

private:
    std::uint32_t OffsetOf(const char* p) const { return static_cast<std::uint32_t>(p - base_); }

    void BlockBreak(std::uint32_t offset)
    {
        MappedText& visible = structure_.VisibleText;
        if (!visible.Text.empty() && visible.Text.back() != '\n')
            visible.Append('\n', offset);
    }

    void LeaveBlock(const Frame& frame)
    {
        if (withVisibleText_ && frame.Visible)
            BlockBreak(static_cast<std::uint32_t>(frame.Node->v.element.end_pos.offset));
    }

    // Text, white space and CDATA: a span of their place, an inline script's text, visible text.
    void ReadText(const Frame& frame)
    {
        const GumboText& text = frame.Node->v.text;
        const std::uint32_t begin = static_cast<std::uint32_t>(text.start_pos.offset);
        const std::string_view raw = View(text.original_text);
        const Place place = frame.Node->type == GUMBO_NODE_CDATA ? Place::Markup : frame.TextPlace;
        if (!raw.empty() && raw.data() >= base_)
            AddTextSpans(raw, place);
        if (place == Place::Script && !raw.empty())
            structure_.Scripts.push_back({begin, begin + static_cast<std::uint32_t>(raw.size()), place});
        if (withVisibleText_ && frame.Visible && frame.TextPlace != Place::Script && frame.TextPlace != Place::Style)
            structure_.VisibleText.Append(MapNodeText(raw, begin, text.text, frame.TextPlace == Place::Text));
    }

    void AddTextSpans(std::string_view raw, Place place)
    {
        const std::uint32_t rawBegin = OffsetOf(raw.data());
        structure_.Spans.push_back({rawBegin, rawBegin + static_cast<std::uint32_t>(raw.size()), place});
        // In foreign content the parser joins CDATA sections and the text around them into
        // one node; references are not decoded inside a section, so it is markup.
        for (std::size_t at = raw.find("<![CDATA["); at != std::string_view::npos; at = raw.find("<![CDATA[", at))
        {
            const std::size_t close = raw.find("]]>", at);
            const std::size_t end = close == std::string_view::npos ? raw.size() : close + 3;
            structure_.Spans.push_back(
                {rawBegin + static_cast<std::uint32_t>(at), rawBegin + static_cast<std::uint32_t>(end), Place::Markup});
            at = end;
        }
    }

    // A comment's span, and the email_off marks: a region opens after <!--email_off--> and closes
    // before the next <!--/email_off-->.
    void ReadComment(const GumboText& text)
    {
        const std::string_view raw = View(text.original_text);
        const std::uint32_t begin = OffsetOf(raw.data());
        const std::uint32_t end = begin + static_cast<std::uint32_t>(raw.size());
        structure_.Spans.push_back({begin, end, Place::Comment});
        const std::string body = LowerNoBlanks(text.text);
        const bool opening = emailOffMarks_.size() % 2 == 0;
        if (opening && body == "email_off")
            emailOffMarks_.push_back(end);
        else if (!opening && body == "/email_off")
            emailOffMarks_.push_back(begin);
    }

    // The document or an element: its attributes, then its children with the place and
    // visibility of the text inside it.
    void EnterContainer(const Frame& frame, std::vector<Frame>& stack)
    {
        const GumboNode* node = frame.Node;
        Place textPlace = frame.TextPlace;
        bool visibleInside = frame.Visible;
        if (IsElement(node))
        {
            const GumboElement& element = node->v.element;
            for (unsigned i = 0; i < element.attributes.length; ++i)
                ReadAttribute(element, *static_cast<const GumboAttribute*>(element.attributes.data[i]));
            textPlace = TextPlaceInside(element, frame.TextPlace);
            const bool dropped = element.tag == GUMBO_TAG_SCRIPT || element.tag == GUMBO_TAG_STYLE ||
                                 node->type == GUMBO_NODE_TEMPLATE || IsHidden(element);
            visibleInside = frame.Visible && !dropped;
            if (withVisibleText_ && visibleInside && IsBlock(element.tag))
            {
                BlockBreak(static_cast<std::uint32_t>(element.start_pos.offset));
                stack.push_back({node, textPlace, true, true});
            }
        }
        const GumboVector& children = Children(node);
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back({static_cast<const GumboNode*>(children.data[i - 1]), textPlace, visibleInside, false});
    }

    void ReadAttribute(const GumboElement& element, const GumboAttribute& a)
    {
        const std::string_view original = View(a.original_value);
        // Attributes the parser made up (html and body merged from a second tag) have no source.
        if (a.original_name.length == 0 || a.original_name.data < base_)
            return;
        // Ranges from the pointers into the source: the parser's value_end is one too far
        // after a CR LF, and its value_start is wrong for an unquoted value that begins
        // with a reference (the end of original_value is right in both cases).
        const std::uint32_t begin = OffsetOf(a.original_name.data);
        const std::uint32_t nameEnd = begin + static_cast<std::uint32_t>(a.original_name.length);
        const std::uint32_t end =
            original.empty() || original.data() < base_
                ? nameEnd
                : std::max(nameEnd, OffsetOf(original.data()) + static_cast<std::uint32_t>(original.size()));
        const bool href = element.tag_namespace == GUMBO_NAMESPACE_HTML && std::strcmp(a.name, "href") == 0;
        if (href && StartsWithMailto(a.value) && !original.empty())
            ReadMailtoHref(a, begin, nameEnd, end);
        else
            structure_.Spans.push_back({begin, end, Place::Attribute});
    }

    // The parser's value_start (and original_value) of an unquoted value that begins with a
    // reference point past that reference; its value_end is right. The value begins after the
    // "=" that follows the name.
    void ReadMailtoHref(const GumboAttribute& a, std::uint32_t begin, std::uint32_t nameEnd, std::uint32_t end)
    {
        const std::string_view source = html_.Source();
        std::uint32_t first = nameEnd;
        while (first < end && IsBlank(source[first]))
            ++first;
        if (first < end && source[first] == '=')
            ++first;
        while (first < end && IsBlank(source[first]))
            ++first;
        const bool quoted = first < end && (source[first] == '"' || source[first] == '\'');
        HrefValue value;
        value.Begin = first + (quoted ? 1 : 0);
        value.End = end - (quoted ? 1 : 0);
        value.Quoted = quoted;
        value.Value = a.value;
        structure_.Spans.push_back({begin, value.Begin, Place::Attribute});
        structure_.Spans.push_back({value.Begin, value.End, Place::MailtoHref});
        if (value.End < end)
            structure_.Spans.push_back({value.End, end, Place::Attribute});
        hrefs_.push_back(std::move(value));
    }

    // The regions paired (one left open runs to the end), spans sorted, hrefs kept once each.
    void Finish()
    {
        if (emailOffMarks_.size() % 2 == 1)
            emailOffMarks_.push_back(static_cast<std::uint32_t>(html_.Source().size()));
        for (std::size_t i = 0; i < emailOffMarks_.size(); i += 2)
            structure_.EmailOff.emplace_back(emailOffMarks_[i], emailOffMarks_[i + 1]);
        std::sort(structure_.EmailOff.begin(), structure_.EmailOff.end());
        std::stable_sort(structure_.Spans.begin(), structure_.Spans.end(),
                         [](const Span& a, const Span& b) { return a.Begin < b.Begin; });
        // A formatting element that the parser reconstructs (an <a> left open across a <p>) is a
        // clone with the same attributes at the same source offsets: one href, however many elements.
        std::sort(hrefs_.begin(), hrefs_.end(),
                  [](const HrefValue& a, const HrefValue& b) { return a.Begin < b.Begin; });
        for (HrefValue& href : hrefs_)
        {
            const bool again = !structure_.MailtoHrefs.empty() && structure_.MailtoHrefs.back().Begin == href.Begin;
            if (!again && PlaceOf(structure_, href.Begin) == Place::MailtoHref)
                structure_.MailtoHrefs.push_back(std::move(href));
        }
    }

    const ParsedHtml& html_;
    const char* const base_;
    const bool withVisibleText_;
    PageStructure structure_;
    std::vector<std::uint32_t> emailOffMarks_; // alternating: begin, end
    std::vector<HrefValue> hrefs_;
};

} // namespace

ParsedHtml::ParsedHtml(std::string_view utf8)
    : source_(utf8), output_(gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size()))
{
}

ParsedHtml::~ParsedHtml()
{
    gumbo_destroy_output(&kGumboDefaultOptions, output_);
}

void ParsedHtml::ForEachMeta(const std::function<void(const MetaElement&)>& visit) const
{
    std::vector<const GumboNode*> stack{output_->document};
    while (!stack.empty())
    {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_DOCUMENT && !IsElement(node))
            continue;
        if (IsElement(node) && node->v.element.tag == GUMBO_TAG_META)
        {
            const GumboVector& attributes = node->v.element.attributes;
            MetaElement meta;
            meta.Offset = static_cast<std::uint32_t>(node->v.element.start_pos.offset);
            if (const GumboAttribute* a = gumbo_get_attribute(&attributes, "charset"))
                meta.Charset = a->value;
            if (const GumboAttribute* a = gumbo_get_attribute(&attributes, "http-equiv"))
                meta.HttpEquiv = a->value;
            if (const GumboAttribute* a = gumbo_get_attribute(&attributes, "content"))
                meta.Content = a->value;
            visit(meta);
        }
        const GumboVector& children = Children(node);
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

const char* LeftAloneReason(Place place)
{
    switch (place)
    {
    case Place::Text:
    case Place::MailtoHref:
        return nullptr;
    case Place::Script:
        return "script";
    case Place::Style:
        return "style";
    case Place::Textarea:
        return "textarea";
    case Place::RawText:
        return "raw text element";
    case Place::Comment:
        return "comment";
    case Place::Attribute:
        return "attribute";
    case Place::Markup:
        return "markup";
    case Place::EmailOff:
        return "email_off region";
    }
    return "markup";
}

PageStructure ReadStructure(const ParsedHtml& html, bool withVisibleText)
{
    return StructureReader(html, withVisibleText).Read();
}

Place PlaceOf(const PageStructure& structure, std::uint32_t offset)
{
    const auto region =
        std::upper_bound(structure.EmailOff.begin(), structure.EmailOff.end(), offset,
                         [](std::uint32_t o, const std::pair<std::uint32_t, std::uint32_t>& r) { return o < r.first; });
    if (region != structure.EmailOff.begin() && offset < std::prev(region)->second)
        return Place::EmailOff;
    const auto span = std::upper_bound(structure.Spans.begin(), structure.Spans.end(), offset,
                                       [](std::uint32_t o, const Span& s) { return o < s.Begin; });
    // Spans can nest (an attribute of a stray tag inside a text node's range): the innermost,
    // latest-starting one that holds the offset wins. The spans nested in one are the few attribute
    // spans of the stray tags inside it, so the one holding the offset stands a few spans back;
    // the bound keeps an offset in plain markup from walking back over every span of the page,
    // and past it the offset counts as markup, which protect leaves alone.
    constexpr int kSpansLookedBack = 8;
    int looked = 0;
    for (auto it = span; it != structure.Spans.begin() && looked < kSpansLookedBack; ++looked)
    {
        --it;
        if (offset < it->End)
            return it->Where;
    }
    return Place::Markup;
}

} // namespace tarnwerk::cli
