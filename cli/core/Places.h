// Where a byte of a file stands as far as protecting it goes, and ranges of a file's bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace tarnwerk::cli
{

// Where a source byte stands, as far as protecting it goes.
enum class Place
{
    Text,       // text of the page: protect writes addresses here as references
    MailtoHref, // the value of a mailto: href: protect writes it as references
    Script,
    Style,
    Textarea,
    RawText, // elements whose text is not decoded (noscript, xmp, iframe, noembed, noframes, plaintext)
    Comment,
    Attribute, // an attribute's name and what stands round its value
    // The value of any attribute but a mailto: href: protect writes addresses here as references,
    // which give the browser the same value (handlers and style too: they read the decoded value).
    AttributeValue,
    // A script element holding JSON (application/ld+json, application/json): protect writes the
    // "@" of an address in a string as \u0040, which parses to the same value.
    DataBlock,
    Markup,   // tags, the doctype, CDATA sections
    EmailOff, // between <!--email_off--> and <!--/email_off-->
    // From a noscript start tag to its end tag: a browser that runs scripts reads raw text there,
    // the parser (and a browser without scripts) markup, so no rewrite reads the same in both.
    Noscript,
    // A select holding tags the parser ignores there (current browsers build them: raw text
    // elements, links), up to its end or, for such a raw text element, the browser's end of it.
    SelectContent,
    // An element the page marks data-tarnwerk-ignore, from its start tag to its end: check
    // reports nothing there (unless --no-ignore), protect leaves it as written.
    Ignored,
    // Set by check only: an address before the charset declaration that protect leaves, as its
    // references would push the declaration past the first 1024 bytes.
    BeforeDeclaration,
    // Set by protect's click method only: a match that the characters around it continue
    // (o'brien@..., k&amp;r@...), written as references, since a link would lead to part of it.
    ContinuedAddress
};

// How check names the places that protect leaves alone on purpose; null for Text, MailtoHref,
// AttributeValue and DataBlock.
const char* LeftAloneReason(Place place);

struct Span
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    Place Where = Place::Markup;
};

// The span (or other range with Begin and End) holding offset, or null; ranges sorted by Begin, apart.
template <typename Range>
const Range* Holding(const std::vector<Range>& ranges, std::uint32_t offset)
{
    const auto next = std::upper_bound(ranges.begin(), ranges.end(), offset,
                                       [](std::uint32_t o, const Range& r) { return o < r.Begin; });
    if (next == ranges.begin() || offset >= std::prev(next)->End)
        return nullptr;
    return &*std::prev(next);
}

} // namespace tarnwerk::cli
