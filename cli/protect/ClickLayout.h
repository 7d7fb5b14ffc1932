// Internal to cli/protect: a page's links as the click method reads them. Where each text stands
// (whether a click link can stand there), every <a> start tag as written with its href and what
// goes from it, the end of the head, the first <base href> and the scripts that load the decoder
// already; and an href as the browser's URL parser takes it.
#pragma once

#include "cli/html/Html.h"

#include <cstdint>
#include <gumbo.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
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

LinkLayout ReadLinkLayout(const ParsedHtml& html, const PageStructure& structure, const std::string& decoderUrl);

// The href as the browser's URL parser takes it: without the controls and spaces around it, and
// without the tabs and line breaks inside it.
std::string Trimmed(std::string_view url);

} // namespace tarnwerk::cli
