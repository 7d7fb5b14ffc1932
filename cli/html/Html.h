// The page as the HTML5 parser reads it (the parse is Parse.h's, included here), and what the
// commands need to know of its structure: where each source range stands (text, script, comment,
// attribute, ...), the mailto: hrefs, the email_off regions, the scripts, and the text content a
// text extractor gives.
#pragma once

#include "cli/core/Places.h"
#include "cli/core/Text.h"
#include "cli/html/Parse.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwerk::cli
{

struct HrefValue
{
    std::uint32_t Begin = 0; // the value between its quotes, or the whole unquoted value
    std::uint32_t End = 0;
    bool Quoted = true;
    std::string Value; // decoded, as the browser reads it
};

// Whether an href value (decoded) is a mailto: URL, as protect and check read it (the
// URL parser's reading: controls and spaces before it, tabs and line breaks in it, dropped).
bool StartsWithMailto(std::string_view value);

// An attribute's value in the source: between its quotes, or the whole unquoted value.
struct AttributeText
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    bool Quoted = true;
};

struct PageStructure
{
    // Text nodes, comments and attributes, made disjoint (where spans nest, the innermost holds
    // the offset) and sorted.
    std::vector<Span> Spans;
    // What is left alone whole (email_off, noscript, select content), disjoint and sorted.
    std::vector<Span> Regions;
    std::vector<HrefValue> MailtoHrefs; // outside email_off regions
    std::vector<Span> Scripts;          // the text of each inline script
    std::vector<Span> DataBlocks;       // the text of each script element holding JSON
    // The values of the attributes but mailto: hrefs, sorted; those of the inline handlers (on*)
    // and javascript: URLs among them once more in Handlers.
    std::vector<AttributeText> AttributeValues;
    std::vector<AttributeText> Handlers;
    // With withVisibleText: the page's text as a text extractor gives it, blocks on lines of their own.
    MappedText VisibleText;
};

PageStructure ReadStructure(const ParsedHtml& html, bool withVisibleText);

// The place of offset: that of the region holding it, else that of the span holding it, else Markup.
Place PlaceOf(const PageStructure& structure, std::uint32_t offset);

} // namespace tarnwerk::cli
