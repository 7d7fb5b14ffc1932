// Internal to cli/protect: the names that tell several click links of a page apart (what the page
// says around each, else its number), the run of characters that an address found in a text
// stands in, and the click links that wait for their names while a page is planned.
#pragma once

#include "cli/levels/Addresses.h"

#include <cstddef>
#include <cstdint>
#include <gumbo.h>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// The run of characters that a match stands in: before it the local part's other characters and
// letters (a letter beyond ASCII on a page whose pattern takes none), after it letters, digits,
// and a dot or hyphen that goes on with one. A run that begins with no letter or digit (a quote
// before the address) begins at the match's own characters.
AddressMatch RunAround(std::string_view text, const AddressMatch& match);

// The text of a node as a reader sees it, the marked node (a link) as '\x01' and, in the marked
// text node, its address of that number.
constexpr std::size_t kFirstPiece = static_cast<std::size_t>(-1); // the node is an address's first piece

struct Mark
{
    const GumboNode* Node = nullptr;
    std::size_t Match = 0; // in a text node: which of its addresses
    bool Unicode = true;
    std::string Before = {}; // of an address's first piece: the node's text before it
};

// A click link waiting for its name.
struct Pending
{
    enum class Form
    {
        NewLink,   // an address in text becomes a whole link
        HrefValue, // a mailto: link's quoted value becomes the fallback and the stored form
        WholeHref  // a mailto: link under <base href> without fallback: its href attribute goes
    } What;
    std::uint32_t Begin;
    std::uint32_t End;
    std::string Url;
    bool Labelled; // it shows the label, and so needs a name where several do
    Mark Context;
    std::string Name;
};

// Names for the links that show the label where they lead to different addresses: the label and
// what the page says around each, else the label and the address's number in the page.
void NameLabelledLinks(std::vector<Pending>& links, std::string_view label);

// Whether the text of a link is its addresses and nothing else: then it shows the label alone.
bool OnlyAddresses(const GumboNode* link, bool unicode);

} // namespace tarnwerk::cli
