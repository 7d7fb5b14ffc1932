#include "cli/protect/ClickPage.h"

#include "cli/core/Text.h"
#include "cli/html/Html.h"
#include "cli/levels/TopLevelDomains.h"
#include "cli/protect/ClickLayout.h"
#include "cli/protect/ClickNames.h"
#include "cli/protect/Split.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tarnwerk::cli
{
namespace
{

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

    // Addresses split by inline tags: one link of the whole where a split address holds whole
    // elements, else each text piece as references.
    void PlanSplitAddresses()
    {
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
