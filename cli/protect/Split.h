// Addresses that inline tags split (kontakt<span>@</span>example.com, docutils' cloaking with a
// reference in a span for each dot and the "@"): a text extractor joins the pieces and reads the
// address, no pattern over the source does.
#pragma once

#include "cli/core/Page.h"
#include "cli/html/Html.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

struct SplitAddress
{
    std::string Address; // as the text extractor reads it (UTF-8)
    // Each piece's source range in the page's text, in order: the text of a node it stands in.
    std::vector<Span> Pieces;
    // Whether the source from the first piece to the end of the last holds whole inline elements
    // only (no link, no element left open or closed there), so that one element can take its place.
    bool Whole = false;
};

// Every address of the page's text content (level 3) whose characters stand in more than one text
// node, its pieces all in Text places; none (and no second reading of the page) where the page's
// text holds no "@" (or a reference to one) that an address within its text node does not take.
// text: the page's text that html parsed; structure: what ReadStructure read of it.
// A piece as references: each character written plainly in the source as the page's references
// (PageReferences), each one written as a reference already kept as it is, so that a second run
// writes the same bytes.
std::string PieceAsReferences(std::string_view text, const Span& piece, Charset charset);

// The pieces less what the ranges (sorted, apart) already take: an address read within one node
// that a split one overlaps is written by its own edit.
std::vector<Span> PiecesOutside(const std::vector<Span>& pieces, const std::vector<Span>& taken);

// Without a parse, whether FindSplitAddresses may find any: false only where every "@" of text (or
// reference that may stand for one) is taken by an address read within the stretch of text between
// the "<" or ">" around it, which no text node reaches past; so it is taken within its node too.
bool MayHoldSplitAddresses(std::string_view text, bool unicode);

std::vector<SplitAddress> FindSplitAddresses(const ParsedHtml& html, const PageStructure& structure,
                                             std::string_view text, bool unicode);

} // namespace tarnwerk::cli
