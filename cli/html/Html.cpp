#include "cli/html/Html.h"

#include "cli/html/Nodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gumbo.h>
#include <limits>
#include <map>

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

// A script element whose type says JSON: a data block the browser never runs (ld+json, json), or
// JSON the browser reads itself (an import map, speculation rules).
bool HoldsJson(const GumboElement& script)
{
    const GumboAttribute* type = gumbo_get_attribute(&script.attributes, "type");
    if (type == nullptr)
        return false;
    std::string value = LowerNoBlanks(type->value);
    value = value.substr(0, value.find(';'));
    const auto endsWith = [&](std::string_view tail) {
        return value.size() >= tail.size() && value.compare(value.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith("/json") || endsWith("+json") || value == "importmap" || value == "speculationrules";
}

// The place of the text inside an element, for the element's own children.
Place TextPlaceInside(const GumboElement& element, Place outer)
{
    if (outer != Place::Text)
        return outer;
    switch (element.tag)
    {
    case GUMBO_TAG_SCRIPT:
        return HoldsJson(element) ? Place::DataBlock : Place::Script;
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

// Whether a URL's scheme is scheme (lower case, with its colon) as the URL parser reads it: past
// the controls and spaces before it, tabs and line breaks removed wherever they stand.
bool HasScheme(std::string_view value, std::string_view scheme)
{
    std::size_t i = 0;
    while (i < value.size() && static_cast<unsigned char>(value[i]) <= 0x20)
        ++i;
    for (std::size_t k = 0; k < scheme.size(); ++i)
    {
        if (i == value.size())
            return false;
        if (value[i] == '\t' || value[i] == '\n' || value[i] == '\r')
            continue;
        if (AsciiLower(value[i]) != scheme[k++])
            return false;
    }
    return true;
}

} // namespace

bool StartsWithMailto(std::string_view value)
{
    return HasScheme(value, "mailto:");
}

namespace
{

// The attributes whose value is a URL a browser follows or loads, where a javascript: URL runs.
bool HoldsUrl(std::string_view name)
{
    static constexpr std::string_view kNames[] = {"href", "src", "action", "formaction", "xlink:href"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// An attribute whose value is a link's URL: href on an HTML element, href and xlink:href on an SVG a.
bool IsLinkHref(const GumboElement& element, const GumboAttribute& a)
{
    if (element.tag_namespace == GUMBO_NAMESPACE_HTML)
        return a.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && std::strcmp(a.name, "href") == 0;
    return element.tag_namespace == GUMBO_NAMESPACE_SVG && element.tag == GUMBO_TAG_A &&
           std::strcmp(a.name, "href") == 0 &&
           (a.attr_namespace == GUMBO_ATTR_NAMESPACE_NONE || a.attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK);
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a browser's raw text (or RCDATA) element ends: after the first end tag of its name
// (followed by white space, "/" or ">", as the tokenizer ends it), else at the end of the source;
// plaintext has no end tag. Each end tag found is kept, so a page of many unclosed elements of one
// name costs one pass, not one per element.
class RawTextEnds
{
public:
    explicit RawTextEnds(std::string_view source) : source_(source) {}

    // The end of the element of lowerName whose text begins at from.
    std::uint32_t After(std::uint32_t from, std::string_view lowerName)
    {
        const auto size = static_cast<std::uint32_t>(source_.size());
        if (lowerName == "plaintext")
            return size;
        Known& known = known_[std::string(lowerName)];
        if (known.Searched && from >= known.From && from <= known.TagAt)
            return known.End;
        known = {true, from, size, size};
        for (std::size_t at = source_.find("</", from); at != std::string_view::npos; at = source_.find("</", at + 2))
        {
            const std::size_t after = at + 2 + lowerName.size();
            if (after < source_.size() && EqualsIgnoringCase(source_.substr(at + 2, lowerName.size()), lowerName) &&
                (IsHtmlBlank(source_[after]) || source_[after] == '/' || source_[after] == '>'))
            {
                const std::size_t close = source_.find('>', after);
                known.TagAt = static_cast<std::uint32_t>(at);
                known.End = close == std::string_view::npos ? size : static_cast<std::uint32_t>(close + 1);
                break;
            }
        }
        return known.End;
    }

private:
    struct Known
    {
        bool Searched = false;
        std::uint32_t From = 0;  // searched from here
        std::uint32_t TagAt = 0; // to the end tag found here (or the end of the source)
        std::uint32_t End = 0;
    };
    std::string_view source_;
    std::map<std::string, Known, std::less<>> known_;
};

// The elements whose text a current browser reads as raw text or RCDATA, where the parser inside a
// select reads text.
bool BrowserReadsRawText(std::string_view lowerName)
{
    static constexpr std::string_view kNames[] = {"iframe", "noembed",  "noframes", "noscript", "plaintext",
                                                  "style",  "textarea", "title",    "xmp"};
    return std::find(std::begin(kNames), std::end(kNames), lowerName) != std::end(kNames);
}

// Spans that nest made disjoint: at each offset the innermost (latest-starting) span holding it.
std::vector<Span> Disjoint(std::vector<Span> spans)
{
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.Begin < b.Begin; });
    std::vector<Span> out;
    out.reserve(spans.size());
    std::vector<const Span*> open;
    std::uint32_t at = 0;
    const auto paintUpTo = [&](std::uint32_t limit) {
        while (at < limit)
        {
            while (!open.empty() && open.back()->End <= at)
                open.pop_back();
            if (open.empty())
            {
                at = limit;
                return;
            }
            const std::uint32_t end = std::min(open.back()->End, limit);
            if (!out.empty() && out.back().End == at && out.back().Where == open.back()->Where)
                out.back().End = end;
            else
                out.push_back({at, end, open.back()->Where});
            at = end;
        }
    };
    for (const Span& span : spans)
    {
        paintUpTo(span.Begin);
        if (span.Begin < span.End)
            open.push_back(&span);
    }
    paintUpTo(std::numeric_limits<std::uint32_t>::max());
    return out;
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
        if ((place == Place::Script || place == Place::DataBlock) && !raw.empty())
            (place == Place::Script ? structure_.Scripts : structure_.DataBlocks)
                .push_back({begin, begin + static_cast<std::uint32_t>(raw.size()), place});
        if (withVisibleText_ && frame.Visible && frame.TextPlace != Place::Script &&
            frame.TextPlace != Place::DataBlock && frame.TextPlace != Place::Style)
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

    // A comment's span, and the email_off marks, kept with their offsets: they pair in the order
    // they stand in the source, which foster parenting (a table's content moved before it) changes
    // in the tree.
    void ReadComment(const GumboText& text)
    {
        const std::string_view raw = View(text.original_text);
        const std::uint32_t begin = OffsetOf(raw.data());
        const std::uint32_t end = begin + static_cast<std::uint32_t>(raw.size());
        structure_.Spans.push_back({begin, end, Place::Comment});
        const std::string body = LowerNoBlanks(text.text);
        if (body == "email_off" || body == "/email_off")
            emailOffMarks_.push_back({begin, end, body == "email_off" ? Place::EmailOff : Place::Markup});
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
            if (element.tag_namespace == GUMBO_NAMESPACE_HTML && element.tag == GUMBO_TAG_NOSCRIPT)
                AddRawTextRegion(element, "noscript", Place::Noscript);
            else if (element.tag_namespace == GUMBO_NAMESPACE_HTML && element.tag == GUMBO_TAG_SELECT)
                selects_.push_back(node);
            if (gumbo_get_attribute(&element.attributes, "data-tarnwerk-ignore") != nullptr)
                AddIgnoredRegion(element);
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
        if (IsLinkHref(element, a) && HasScheme(a.value, "mailto:") && !original.empty())
        {
            ReadMailtoHref(begin, nameEnd, end);
            return;
        }
        structure_.Spans.push_back({begin, end, Place::Attribute});
        if (original.empty() || original.data() < base_)
            return;
        const AttributeText value = ValueOf(nameEnd, end);
        if (value.Begin >= value.End)
            return;
        structure_.Spans.push_back({value.Begin, value.End, Place::AttributeValue});
        attributeValues_.push_back(value);
        // Inline handlers and javascript: URLs are inline scripts too.
        const bool handler = std::strncmp(a.name, "on", 2) == 0;
        if (handler || (HoldsUrl(a.name) && HasScheme(a.value, "javascript:")))
            structure_.Handlers.push_back(value);
    }

    // Where the value of the attribute from nameEnd to end stands: the parser's value_start (and
    // original_value) of an unquoted value that begins with a reference point past that reference;
    // its value_end is right. The value begins after the "=" that follows the name.
    AttributeText ValueOf(std::uint32_t nameEnd, std::uint32_t end) const
    {
        const std::string_view source = html_.Source();
        std::uint32_t first = nameEnd;
        while (first < end && IsHtmlBlank(source[first]))
            ++first;
        if (first < end && source[first] == '=')
            ++first;
        while (first < end && IsHtmlBlank(source[first]))
            ++first;
        const bool quoted = first < end && (source[first] == '"' || source[first] == '\'');
        return {first + (quoted ? 1 : 0), end - (quoted ? 1 : 0), quoted};
    }

    void ReadMailtoHref(std::uint32_t begin, std::uint32_t nameEnd, std::uint32_t end)
    {
        const std::string_view source = html_.Source();
        const AttributeText range = ValueOf(nameEnd, end);
        HrefValue value;
        value.Begin = range.Begin;
        value.End = range.End;
        value.Quoted = range.Quoted;
        // From the source, not the parser's value: the parser reads control characters and
        // noncharacters there as U+FFFD, where browsers keep them.
        value.Value = DecodeAttributeValue(source.substr(value.Begin, value.End - value.Begin));
        structure_.Spans.push_back({begin, value.Begin, Place::Attribute});
        structure_.Spans.push_back({value.Begin, value.End, Place::MailtoHref});
        if (value.End < end)
            structure_.Spans.push_back({value.End, end, Place::Attribute});
        hrefs_.push_back(std::move(value));
    }

    // From an element's start tag to where a browser ends its raw text.
    void AddRawTextRegion(const GumboElement& element, std::string_view lowerName, Place place)
    {
        if (element.original_tag.length == 0 || element.original_tag.data < base_)
            return; // made up by the parser: no tag in the source
        const std::uint32_t begin = OffsetOf(element.original_tag.data);
        const std::uint32_t afterTag = begin + static_cast<std::uint32_t>(element.original_tag.length);
        structure_.Regions.push_back({begin, rawTextEnds_.After(afterTag, lowerName), place});
    }

    // An element marked data-tarnwerk-ignore, from its start tag to the end of its end tag (or
    // where the parser closed it; a void element's start tag alone).
    void AddIgnoredRegion(const GumboElement& element)
    {
        if (element.original_tag.length == 0 || element.original_tag.data < base_)
            return; // made up by the parser: no tag in the source
        const std::uint32_t begin = OffsetOf(element.original_tag.data);
        std::uint32_t end = std::max(begin + static_cast<std::uint32_t>(element.original_tag.length),
                                     static_cast<std::uint32_t>(element.end_pos.offset));
        if (element.original_end_tag.length > 0 && element.original_end_tag.data >= base_)
            end = std::max(end, OffsetOf(element.original_end_tag.data) +
                                    static_cast<std::uint32_t>(element.original_end_tag.length));
        structure_.Regions.push_back({begin, end, Place::Ignored});
    }

    // A select whose source holds a start tag the parser ignored is left alone, from its start
    // tag to its end tag (or where the parser closed it) and, past that, to the end of any raw
    // text element among those tags. The spans are disjoint by now.
    void ReadSelect(const GumboNode* select)
    {
        const GumboElement& element = select->v.element;
        const std::string_view source = html_.Source();
        const std::uint32_t begin = static_cast<std::uint32_t>(element.start_pos.offset);
        std::uint32_t end = static_cast<std::uint32_t>(element.end_pos.offset);
        if (element.original_end_tag.length > 0 && element.original_end_tag.data >= base_)
            end = OffsetOf(element.original_end_tag.data) + static_cast<std::uint32_t>(element.original_end_tag.length);
        std::vector<std::uint32_t> built{begin}; // where the tags the parser did build start
        for (std::vector<const GumboNode*> stack{select}; !stack.empty();)
        {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (!IsElement(node))
                continue;
            built.push_back(static_cast<std::uint32_t>(node->v.element.start_pos.offset));
            const GumboVector& children = Children(node);
            for (unsigned i = 0; i < children.length; ++i)
                stack.push_back(static_cast<const GumboNode*>(children.data[i]));
        }
        std::sort(built.begin(), built.end());
        bool ignored = false;
        std::uint32_t regionEnd = end;
        for (std::size_t at = source.find('<', begin); at != std::string_view::npos && at < end;
             at = source.find('<', at + 1))
        {
            // A start tag: "<" and a letter.
            if (at + 1 >= source.size() || !IsAsciiLetter(source[at + 1]))
                continue;
            const auto offset = static_cast<std::uint32_t>(at);
            const Span* span = Holding(structure_.Spans, offset);
            if ((span != nullptr && span->Where != Place::Text && span->Where != Place::Markup) ||
                std::binary_search(built.begin(), built.end(), offset))
                continue;
            ignored = true;
            std::size_t nameEnd = at + 1;
            while (nameEnd < source.size() && (IsAsciiAlnum(source[nameEnd]) || source[nameEnd] == '-'))
                ++nameEnd;
            std::string name(source.substr(at + 1, nameEnd - at - 1));
            for (char& c : name)
                c = AsciiLower(c);
            if (!BrowserReadsRawText(name))
                continue;
            // The browser reads no tag up to the element's end.
            const std::uint32_t rawEnd = rawTextEnds_.After(static_cast<std::uint32_t>(nameEnd), name);
            regionEnd = std::max(regionEnd, rawEnd);
            at = rawEnd - 1;
        }
        if (ignored)
            structure_.Regions.push_back({begin, regionEnd, Place::SelectContent});
    }

    // The spans made disjoint, the regions added (an email_off left open runs to the end), the
    // hrefs kept once each.
    void Finish()
    {
        structure_.Spans = Disjoint(std::move(structure_.Spans));
        std::sort(emailOffMarks_.begin(), emailOffMarks_.end(),
                  [](const Span& a, const Span& b) { return a.Begin < b.Begin; });
        std::optional<std::uint32_t> opened;
        for (const Span& mark : emailOffMarks_)
        {
            const bool opening = mark.Where == Place::EmailOff;
            if (opening && !opened)
                opened = mark.End;
            else if (!opening && opened)
                structure_.Regions.push_back({*opened, mark.Begin, Place::EmailOff}), opened.reset();
        }
        if (opened)
            structure_.Regions.push_back({*opened, static_cast<std::uint32_t>(html_.Source().size()), Place::EmailOff});
        for (const GumboNode* select : selects_)
            ReadSelect(select);
        // A region never ends inside a span: the browser's end of a raw text element can stand in
        // what the parser reads as an attribute value, and the rest of that value goes with it.
        for (Span& region : structure_.Regions)
        {
            if (const Span* cut = Holding(structure_.Spans, region.End); cut != nullptr && cut->Begin < region.End)
                region.End = cut->End;
        }
        structure_.Regions = Disjoint(std::move(structure_.Regions));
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
        for (std::vector<AttributeText>* values : {&attributeValues_, &structure_.Handlers})
        {
            std::sort(values->begin(), values->end(),
                      [](const AttributeText& a, const AttributeText& b) { return a.Begin < b.Begin; });
            values->erase(
                std::unique(values->begin(), values->end(),
                            [](const AttributeText& a, const AttributeText& b) { return a.Begin == b.Begin; }),
                values->end());
        }
        structure_.AttributeValues = std::move(attributeValues_);
    }

    const ParsedHtml& html_;
    const char* const base_;
    const bool withVisibleText_;
    PageStructure structure_;
    std::vector<Span> emailOffMarks_; // the comments: EmailOff opens, Markup closes
    std::vector<const GumboNode*> selects_;
    RawTextEnds rawTextEnds_{html_.Source()};
    std::vector<HrefValue> hrefs_;
    std::vector<AttributeText> attributeValues_;
};

} // namespace

PageStructure ReadStructure(const ParsedHtml& html, bool withVisibleText)
{
    return StructureReader(html, withVisibleText).Read();
}

Place PlaceOf(const PageStructure& structure, std::uint32_t offset)
{
    if (const Span* region = Holding(structure.Regions, offset))
        return region->Where;
    if (const Span* span = Holding(structure.Spans, offset))
        return span->Where;
    return Place::Markup;
}

} // namespace tarnwerk::cli
