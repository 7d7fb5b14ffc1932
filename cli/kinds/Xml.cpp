#include "cli/kinds/Xml.h"

#include "cli/core/Text.h"
#include "cli/html/Html.h"
#include "cli/html/PageLoad.h"
#include "cli/kinds/HtmlPage.h"
#include "cli/kinds/TextFiles.h"
#include "cli/levels/Ladder.h"
#include "cli/levels/Prefilter.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/Protect.h"

#include <algorithm>
#include <cstring>
#include <expat.h>
#include <optional>
#include <unordered_map>

namespace tarnwerk::cli
{
namespace
{

// Where each byte of a carried text stands in the file, kept as runs of bytes that stand one after
// another in it: a feed's text is mostly literal, so a run stands for many bytes where a table
// would take four bytes for each. The offsets never go down.
class SourceOffsets
{
public:
    // The offset of the next byte (after the last byte: the text's end).
    void Push(std::uint32_t offset)
    {
        if (runs_.empty() || offset != runs_.back().Source + (size_ - runs_.back().Text))
            runs_.push_back({size_, offset});
        ++size_;
    }
    std::uint32_t operator[](std::size_t at) const
    {
        const Run& run = *std::prev(
            std::upper_bound(runs_.begin(), runs_.end(), at, [](std::size_t i, const Run& r) { return i < r.Text; }));
        return run.Source + static_cast<std::uint32_t>(at - run.Text);
    }
    // How many of the bytes (the end not counted) stand at offset or before it.
    std::size_t CountUpTo(std::uint32_t offset) const
    {
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                            [](std::uint32_t o, const Run& r) { return o < r.Source; });
        if (after == runs_.begin())
            return 0;
        const Run& run = *std::prev(after);
        const std::size_t runSize = (after == runs_.end() ? size_ : after->Text) - run.Text;
        const std::size_t count = run.Text + std::min<std::size_t>(runSize, offset - run.Source + 1);
        return std::min<std::size_t>(count, size_ - 1);
    }

private:
    struct Run
    {
        std::uint32_t Text;   // the index of its first byte
        std::uint32_t Source; // where that byte stands in the file
    };
    std::vector<Run> runs_;
    std::uint32_t size_ = 0;
};

// The HTML a feed element carries: its text as the feed reader gets it, with where each byte of
// it (and its end) stands in the file, and how the element wrote what it escaped.
struct CarriedHtml
{
    // A run of the text that the element wrote one way: as CDATA or as escaped text.
    struct Section
    {
        std::uint32_t Begin = 0; // in Text
        bool InCdata = false;
    };

    std::string Text;
    SourceOffsets Offsets;         // one per byte of Text, and one for its end
    std::vector<Section> Sections; // in the order of Text, a run per change of writing
    // The element's own spelling of "&", "<", ">", "\"" and "'" where it escaped them.
    std::string Spelling[5] = {"&amp;", "&lt;", "&gt;", "\"", "'"};
    bool SpellingSeen[5] = {};
    std::uint32_t Begin = 0; // the element's content in the file
    std::uint32_t End = 0;

    // The index of the section that holds byte at of Text.
    std::size_t SectionOf(std::size_t at) const
    {
        const auto after = std::upper_bound(Sections.begin(), Sections.end(), at,
                                            [](std::size_t offset, const Section& s) { return offset < s.Begin; });
        return static_cast<std::size_t>(after - Sections.begin()) - 1;
    }
};

struct XmlStructure
{
    // Element text (Text), CDATA (RawText), attribute values (Attribute) and comments (Comment),
    // sorted by Begin; the rest is markup.
    std::vector<Span> Spans;
    std::vector<CarriedHtml> Html; // in the order of the file
};

constexpr const char* kSpecialCharacters = "&<>\"'";

// Whether an element, by its namespace and name (expat's "uri|local") and its type attribute,
// carries HTML: RSS 2.0's and 1.0's description, content:encoded, and Atom's text constructs of
// type "html".
bool CarriesHtml(std::string_view name, const char** attributes)
{
    if (name == "description" || name == "http://purl.org/rss/1.0/|description" ||
        name == "http://purl.org/rss/1.0/modules/content/|encoded")
        return true;
    constexpr std::string_view atom = "http://www.w3.org/2005/Atom|";
    if (name.substr(0, atom.size()) != atom)
        return false;
    const std::string_view local = name.substr(atom.size());
    if (local != "content" && local != "summary" && local != "title" && local != "subtitle" && local != "rights")
        return false;
    for (const char** a = attributes; *a != nullptr; a += 2)
    {
        if (std::string_view(a[0]) == "type")
            return std::string_view(a[1]) == "html";
    }
    return false;
}

class Reader
{
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes), parser_(XML_ParserCreateNS("UTF-8", '|'))
    {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::OnStart, &Reader::OnEnd);
        XML_SetCharacterDataHandler(parser_, &Reader::OnText);
        XML_SetCdataSectionHandler(parser_, &Reader::OnCdataStart, &Reader::OnCdataEnd);
        XML_SetCommentHandler(parser_, &Reader::OnComment);
        // A default handler keeps references to the document's own entities unexpanded: their text
        // has no place in the file to rewrite, so it is read where it is declared, as markup.
        XML_SetDefaultHandler(parser_, [](void*, const XML_Char*, int) {});
    }
    ~Reader() { XML_ParserFree(parser_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Status Read(XmlStructure& structure)
    {
        structure_ = &structure;
        if (XML_Parse(parser_, bytes_.data(), static_cast<int>(bytes_.size()), XML_TRUE) != XML_STATUS_OK)
        {
            return Status::AtOffset(static_cast<std::size_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser_))),
                                    std::string("not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser_)) +
                                        "); file left alone");
        }
        std::sort(structure.Spans.begin(), structure.Spans.end(),
                  [](const Span& a, const Span& b) { return a.Begin < b.Begin; });
        return {};
    }

private:
    struct Open
    {
        bool Html = false;
        bool HasChildren = false;
        CarriedHtml Carried;
    };

    std::uint32_t EventBegin() const { return static_cast<std::uint32_t>(XML_GetCurrentByteIndex(parser_)); }
    std::uint32_t EventEnd() const
    {
        return EventBegin() + static_cast<std::uint32_t>(XML_GetCurrentByteCount(parser_));
    }

    void AddSpan(std::uint32_t begin, std::uint32_t end, Place where)
    {
        std::vector<Span>& spans = structure_->Spans;
        if (!spans.empty() && spans.back().End == begin && spans.back().Where == where)
            spans.back().End = end;
        else if (begin < end)
            spans.push_back({begin, end, where});
    }

    // The values of the attributes in the start tag [begin, end): expat gives them decoded only.
    void AddAttributeValues(std::uint32_t begin, std::uint32_t end)
    {
        std::uint32_t i = begin;
        while (i < end && bytes_[i] != '"' && bytes_[i] != '\'')
            ++i;
        while (i < end)
        {
            const char quote = bytes_[i];
            const std::size_t close = bytes_.find(quote, i + 1);
            if (close == std::string_view::npos || close >= end)
                return;
            AddSpan(i + 1, static_cast<std::uint32_t>(close), Place::Attribute);
            i = static_cast<std::uint32_t>(close + 1);
            while (i < end && bytes_[i] != '"' && bytes_[i] != '\'')
                ++i;
        }
    }

    static void XMLCALL OnStart(void* self, const char* name, const char** attributes)
    {
        auto& reader = *static_cast<Reader*>(self);
        const std::uint32_t begin = reader.EventBegin();
        const std::uint32_t end = reader.EventEnd();
        reader.AddAttributeValues(begin, end);
        if (!reader.open_.empty())
            reader.open_.back().HasChildren = true;
        Open element;
        element.Html = CarriesHtml(name, attributes);
        element.Carried.Begin = end;
        reader.open_.push_back(std::move(element));
    }

    static void XMLCALL OnEnd(void* self, const char*)
    {
        auto& reader = *static_cast<Reader*>(self);
        Open element = std::move(reader.open_.back());
        reader.open_.pop_back();
        // An empty element's start and end are one tag.
        const std::uint32_t end = std::max(reader.EventBegin(), element.Carried.Begin);
        if (!element.Html || element.HasChildren)
            return;
        element.Carried.End = end;
        element.Carried.Offsets.Push(end);
        reader.structure_->Html.push_back(std::move(element.Carried));
    }

    static void XMLCALL OnText(void* self, const char* text, int length)
    {
        auto& reader = *static_cast<Reader*>(self);
        const std::uint32_t begin = reader.EventBegin();
        const std::uint32_t end = reader.EventEnd();
        reader.AddSpan(begin, end, reader.inCdata_ ? Place::RawText : Place::Text);
        if (reader.open_.empty() || !reader.open_.back().Html)
            return;
        CarriedHtml& carried = reader.open_.back().Carried;
        const std::string_view decoded(text, static_cast<std::size_t>(length));
        const std::string_view raw = reader.bytes_.substr(begin, end - begin);
        if (carried.Sections.empty() || carried.Sections.back().InCdata != reader.inCdata_)
            carried.Sections.push_back({static_cast<std::uint32_t>(carried.Text.size()), reader.inCdata_});
        for (std::size_t i = 0, j = 0; i < decoded.size(); ++i)
        {
            carried.Text.push_back(decoded[i]);
            if (raw == decoded || raw.empty() || raw[0] != '&')
            {
                // Literal text, where expat turns CR LF and a lone CR into one LF.
                carried.Offsets.Push(static_cast<std::uint32_t>(begin + std::min(j, raw.size())));
                j += (decoded[i] == '\n' && j + 1 < raw.size() && raw[j] == '\r' && raw[j + 1] == '\n') ? 2 : 1;
                continue;
            }
            // A reference: every byte of what it stands for stands at its "&".
            carried.Offsets.Push(begin);
            const char* special = std::strchr(kSpecialCharacters, decoded[i]);
            if (decoded.size() == 1 && special != nullptr && *special != '\0')
            {
                const std::size_t k = static_cast<std::size_t>(special - kSpecialCharacters);
                if (!carried.SpellingSeen[k])
                    carried.Spelling[k] = std::string(raw), carried.SpellingSeen[k] = true;
            }
        }
    }

    static void XMLCALL OnCdataStart(void* self) { static_cast<Reader*>(self)->inCdata_ = true; }
    static void XMLCALL OnCdataEnd(void* self) { static_cast<Reader*>(self)->inCdata_ = false; }

    static void XMLCALL OnComment(void* self, const char*)
    {
        auto& reader = *static_cast<Reader*>(self);
        reader.AddSpan(reader.EventBegin(), reader.EventEnd(), Place::Comment);
    }

    std::string_view bytes_;
    XML_Parser parser_;
    XmlStructure* structure_ = nullptr;
    std::vector<Open> open_;
    bool inCdata_ = false;
};

// The encoding named by an XML declaration at the start of text, lower case; "" for none.
std::string DeclaredEncoding(std::string_view text, std::size_t& at)
{
    if (text.substr(0, 5) != "<?xml")
        return {};
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return {};
    const std::size_t quote = declaration.find_first_of("\"'", name);
    if (quote == std::string_view::npos)
        return {};
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    std::string encoding =
        AsciiLower(declaration.substr(quote + 1, close == std::string_view::npos ? 0 : close - quote - 1));
    at = quote + 1;
    return encoding;
}

const char* LeftAloneInXml(Place where)
{
    switch (where)
    {
    case Place::Text:
    case Place::Attribute:
        return nullptr;
    case Place::RawText:
        return "CDATA section, whose references would show as such";
    case Place::Comment:
        return "comment";
    default:
        return "markup";
    }
}

// The carried HTML as a page of its own; false where it cannot be read safely (a charset
// declaration of its own that no page could have).
bool LoadCarried(const CarriedHtml& carried, Page& fragment)
{
    return LoadPage(carried.Text, fragment).Ok();
}

// Where the text's bytes before end stop in the file: after the last one's own bytes (a literal
// byte, CR LF read as one LF, or the whole reference it came from), not where the next one
// begins, which may be past the end of a CDATA section or the start of the next.
std::uint32_t SourceEnd(const CarriedHtml& carried, std::size_t end, std::string_view bytes)
{
    const std::uint32_t last = carried.Offsets[end - 1];
    if (!carried.Sections[carried.SectionOf(end - 1)].InCdata && bytes[last] == '&')
        return static_cast<std::uint32_t>(bytes.find(';', last) + 1); // text holds no literal "&"
    if (carried.Text[end - 1] == '\n' && bytes[last] == '\r' && last + 1 < bytes.size() && bytes[last + 1] == '\n')
        return last + 2;
    return last + 1;
}

// replacement written for the element's text at a byte of the given kind.
std::optional<std::string> EscapedAs(const CarriedHtml& carried, std::size_t at, const std::string& replacement)
{
    if (carried.Sections[carried.SectionOf(at)].InCdata)
    {
        if (replacement.find("]]>") != std::string::npos)
            return std::nullopt;
        return replacement;
    }
    std::string out;
    out.reserve(replacement.size() * 2);
    for (const char c : replacement)
    {
        const char* special = std::strchr(kSpecialCharacters, c);
        if (special != nullptr && c != '\0')
            out += carried.Spelling[special - kSpecialCharacters];
        else
            out.push_back(c);
    }
    return out;
}

// What an XML reader gets from a file, as a list of events (start tags with their attributes,
// the text between tags, comments, processing instructions, the markup it does not expand), each
// a hash of what it holds and where it begins. The text of an element that carries HTML is
// compared with its references decoded, as the HTML reader reads it.
class ReaderView
{
public:
    struct Event
    {
        std::uint64_t Hash;
        std::uint32_t Offset;
        bool operator==(const Event& other) const { return Hash == other.Hash; }
    };

    // The events of bytes; false (and error) where they are not well-formed.
    static bool Read(std::string_view bytes, std::vector<Event>& events, std::string& error)
    {
        ReaderView view(bytes, events);
        const XML_Parser parser = XML_ParserCreateNS("UTF-8", '|');
        view.parser_ = parser;
        XML_SetUserData(parser, &view);
        XML_SetElementHandler(parser, &ReaderView::OnStart, &ReaderView::OnEnd);
        XML_SetCharacterDataHandler(parser, &ReaderView::OnText);
        XML_SetCommentHandler(parser, &ReaderView::OnComment);
        XML_SetProcessingInstructionHandler(parser, &ReaderView::OnInstruction);
        // Where a CDATA section begins and ends is no part of the text readers get.
        XML_SetCdataSectionHandler(
            parser, [](void*) {}, [](void*) {});
        XML_SetDefaultHandler(parser, &ReaderView::OnMarkup);
        const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
        if (!ok)
            error = XML_ErrorString(XML_GetErrorCode(parser));
        else
            view.Flush();
        XML_ParserFree(parser);
        return ok;
    }

private:
    ReaderView(std::string_view bytes, std::vector<Event>& events) : bytes_(bytes), events_(events) {}

    static std::uint64_t Hash(char kind, std::string_view text, std::uint64_t hash = 14695981039346656037ULL)
    {
        hash = (hash ^ static_cast<unsigned char>(kind)) * 1099511628211ULL;
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        // The length too, so that the pieces of an event cannot run into each other.
        const std::string length = std::to_string(text.size());
        for (const char c : length)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return hash;
    }
    std::uint32_t Here() const
    {
        return static_cast<std::uint32_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser_)));
    }
    void Add(std::uint64_t hash, std::uint32_t offset) { events_.push_back({hash, offset}); }
    void Flush()
    {
        if (!hasText_)
            return;
        const bool html = !html_.empty() && html_.back();
        Add(Hash('t', html ? DecodeAttributeValue(text_) : text_), textBegin_);
        text_.clear();
        hasText_ = false;
    }

    static void XMLCALL OnStart(void* self, const char* name, const char** attributes)
    {
        auto& view = *static_cast<ReaderView*>(self);
        view.Flush();
        std::uint64_t hash = Hash('s', name);
        for (const char** a = attributes; *a != nullptr; a += 2)
            hash = Hash('v', a[1], Hash('a', a[0], hash));
        view.Add(hash, view.Here());
        view.html_.push_back(CarriesHtml(name, attributes));
    }
    static void XMLCALL OnEnd(void* self, const char* name)
    {
        auto& view = *static_cast<ReaderView*>(self);
        view.Flush();
        view.Add(Hash('e', name), view.Here());
        view.html_.pop_back();
    }
    static void XMLCALL OnText(void* self, const char* text, int length)
    {
        auto& view = *static_cast<ReaderView*>(self);
        if (!view.hasText_)
            view.textBegin_ = view.Here();
        view.hasText_ = true;
        view.text_.append(text, static_cast<std::size_t>(length));
    }
    static void XMLCALL OnComment(void* self, const char* text)
    {
        auto& view = *static_cast<ReaderView*>(self);
        view.Flush();
        view.Add(Hash('c', text), view.Here());
    }
    static void XMLCALL OnInstruction(void* self, const char* target, const char* data)
    {
        auto& view = *static_cast<ReaderView*>(self);
        view.Flush();
        view.Add(Hash('p', data, Hash('i', target)), view.Here());
    }
    static void XMLCALL OnMarkup(void* self, const char* text, int length)
    {
        auto& view = *static_cast<ReaderView*>(self);
        view.Flush();
        view.Add(Hash('m', std::string_view(text, static_cast<std::size_t>(length))), view.Here());
    }

    std::string_view bytes_;
    std::vector<Event>& events_;
    XML_Parser parser_ = nullptr;
    std::vector<bool> html_; // for each open element, whether it carries HTML
    std::string text_;
    std::uint32_t textBegin_ = 0;
    bool hasText_ = false;
};

class LoadedXml final : public LoadedFile
{
public:
    LoadedXml(const Page& page, XmlStructure structure) : LoadedFile(page), structure_(std::move(structure)) {}

    std::vector<Finding> Check(const Reading& reading) override
    {
        const Page& page = Source();
        Ladder ladder(reading, true);
        // Levels 0 to 2 a piece at a time, each piece up to a "<": no reference and no address
        // reaches over one, and a feed's decoded copy (four bytes of offset for each byte) is then
        // never there whole.
        const std::string_view bytes = page.Bytes;
        constexpr std::size_t kPiece = 64 * 1024;
        for (std::size_t begin = 0; begin < bytes.size();)
        {
            const std::size_t cut = begin + kPiece < bytes.size() ? bytes.find('<', begin + kPiece) : bytes.npos;
            const std::size_t end = cut == bytes.npos ? bytes.size() : cut;
            ladder.ReadLowLevels(bytes.substr(begin, end - begin), static_cast<std::uint32_t>(begin),
                                 DecodeReferencesOf);
            begin = end;
        }
        // The file's own findings that stand in carried HTML, in the order of offsets: where each
        // stands in its HTML is asked while that HTML's structure is there, one element at a time,
        // so that a feed never holds the structures of all its elements at once.
        std::vector<std::uint32_t> inCarried;
        for (const Finding& finding : ladder.Found())
            if (Holding(structure_.Html, finding.Offset) != nullptr)
                inCarried.push_back(finding.Offset);
        std::sort(inCarried.begin(), inCarried.end());
        inCarried.erase(std::unique(inCarried.begin(), inCarried.end()), inCarried.end());
        std::unordered_map<std::uint32_t, const char*> carriedReasons;
        // The carried HTML at every level, as an HTML page.
        for (const CarriedHtml& html : structure_.Html)
        {
            const auto first = std::lower_bound(inCarried.begin(), inCarried.end(), html.Begin);
            const auto last = std::lower_bound(first, inCarried.end(), html.End);
            Page fragment;
            if (!LoadCarried(html, fragment))
            {
                for (auto at = first; at != last; ++at)
                    carriedReasons[*at] = "HTML in a feed element that this program cannot read safely";
                continue;
            }
            PageParse parse(fragment.Text());
            PageStructure fragmentStructure;
            for (Finding& finding : CheckPage(fragment, parse, reading, &fragmentStructure))
            {
                finding.Offset = html.Offsets[finding.Offset];
                finding.Where = Place::Text;
                ladder.Add(std::move(finding));
            }
            for (auto at = first; at != last; ++at)
            {
                const auto inText = static_cast<long>(html.Offsets.CountUpTo(*at)) - 1;
                carriedReasons[*at] =
                    LeftAloneReason(PlaceOf(fragmentStructure, static_cast<std::uint32_t>(std::max<long>(0, inText))));
            }
        }

        // Where protect leaves an offset of the file alone, and why.
        const auto leftAlone = [&](std::uint32_t offset) -> const char* {
            if (Holding(structure_.Html, offset) != nullptr)
                return carriedReasons[offset];
            const Span* span = Holding(structure_.Spans, offset);
            return LeftAloneInXml(span == nullptr ? Place::Markup : span->Where);
        };
        return ladder.Settle(page, [&](Finding& finding) { finding.LeftAlone = leftAlone(finding.Offset); });
    }

    Protection Protect(const ClickProtection*) override
    {
        std::vector<Edit> edits;
        for (const CarriedHtml& html : structure_.Html)
        {
            Page fragment;
            if (!LoadCarried(html, fragment))
                continue;
            // A feed reader resolves relative links before it decodes references: the scheme stays plain.
            for (const Edit& edit : PlanProtection(fragment, MailtoScheme::Plain).Edits)
            {
                // An edit across a CDATA section's edge could not be escaped as either side is.
                if (edit.End <= edit.Begin || html.SectionOf(edit.Begin) != html.SectionOf(edit.End - 1))
                    continue;
                if (std::optional<std::string> escaped = EscapedAs(html, edit.Begin, edit.Replacement))
                    edits.push_back(
                        {html.Offsets[edit.Begin], SourceEnd(html, edit.End, Source().Bytes), std::move(*escaped)});
            }
        }
        const std::string_view bytes = Source().Bytes;
        for (const AddressMatch& match : FindRealAddresses(bytes, true))
        {
            const auto begin = static_cast<std::uint32_t>(match.Begin);
            const auto end = static_cast<std::uint32_t>(match.End);
            if (Holding(structure_.Html, begin) != nullptr)
                continue;
            const Span* span = Holding(structure_.Spans, begin);
            if (span == nullptr || span != Holding(structure_.Spans, end - 1) || LeftAloneInXml(span->Where) != nullptr)
                continue;
            // References end in ";", which no address holds: the match is literal characters.
            edits.push_back({begin, end, PageReferences(bytes.substr(begin, end - begin), Charset::Utf8)});
        }
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.Begin < b.Begin; });
        return {std::move(edits), {}};
    }

    void Release() override { structure_ = XmlStructure(); }

    Status Verify(std::string_view protectedBytes) const override
    {
        std::vector<ReaderView::Event> original;
        std::vector<ReaderView::Event> now;
        std::string error;
        if (!ReaderView::Read(Source().Bytes, original, error))
            return Status::AtOffset(0, "not well-formed XML (" + error + "); file left alone");
        const bool read = ReaderView::Read(protectedBytes, now, error);
        const auto differ = std::mismatch(original.begin(), original.end(), now.begin(), now.end());
        if (read && differ.first == original.end() && differ.second == now.end())
            return {};
        const std::uint32_t at =
            differ.first == original.end() ? static_cast<std::uint32_t>(Source().Bytes.size()) : differ.first->Offset;
        return Status::AtOffset(
            at, std::string("protected, the file would ") +
                    (read ? "give XML readers something else here" : "not be well-formed XML (" + error + ")") +
                    ", a fault of this program's; file left alone");
    }

    bool MayFind(Level maxLevel) const override
    {
        return MayHoldAddress(Source().Bytes, maxLevel, Decoding::Feed, [&](std::size_t at) {
            const Span* span = Holding(structure_.Spans, static_cast<std::uint32_t>(at));
            return span == nullptr || (span->Where != Place::RawText && span->Where != Place::Comment);
        });
    }

    bool MayChange(const ClickProtection*) const override
    {
        if (Source().Bytes.find('@') != std::string::npos)
            return true;
        // The carried HTML read as a page of its own would be: one without a byte order mark or a
        // charset declaration is its text as it is.
        return std::any_of(structure_.Html.begin(), structure_.Html.end(), [](const CarriedHtml& html) {
            const std::string_view text = html.Text;
            for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
            {
                if (EqualsIgnoringCase(text.substr(at, 5), "<meta"))
                    return true;
            }
            return text.substr(0, 3) == "\xEF\xBB\xBF" ||
                   MayNeedProtection(
                       text, Charset::Utf8, false,
                       [](const void* of, std::uint32_t begin, std::uint32_t end) {
                           return std::string_view(*static_cast<const std::string*>(of)).substr(begin, end - begin);
                       },
                       &html.Text, MailtoScheme::Plain);
        });
    }

private:
    XmlStructure structure_;
};

class Xml final : public FileKind
{
public:
    const char* Name() const override { return "xml"; }

    Status Load(std::string bytes, Page& page, std::unique_ptr<LoadedFile>& file) const override
    {
        if (Status loaded = LoadTextFile(std::move(bytes), page, true); !loaded.Ok())
            return loaded;
        std::size_t at = 0;
        const std::string encoding = DeclaredEncoding(std::string_view(page.Bytes).substr(page.Start), at);
        if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
            encoding != "ascii")
            return Status::AtOffset(page.Start + at, "declares encoding \"" + encoding +
                                                         "\", which this program cannot read safely; file left alone");
        XmlStructure structure;
        if (Status read = Reader(page.Bytes).Read(structure); !read.Ok())
            return read;
        file = std::make_unique<LoadedXml>(page, std::move(structure));
        return {};
    }
};

} // namespace

const FileKind& XmlKind()
{
    static const Xml kind;
    return kind;
}

} // namespace tarnwerk::cli
