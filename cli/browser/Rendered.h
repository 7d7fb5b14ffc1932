// Levels 5 and 6: what a harvester that runs the page reads, once the browser has run it, and what
// one that presses everything on it reads.
#pragma once

#include "cli/browser/Browser.h"
#include "cli/kinds/HtmlPage.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

// Every address that levels 0-3 find in what the browser shows of a page: the serialised DOM read
// as a page (raw, references decoded, mailto: escapes decoded, text content), and its rendered
// text, every attribute value, every link's URL and what its shadow roots hold read raw, with
// references decoded and with mailto: escapes decoded. Each address once, in the order first found
// (DOM, text, attributes, links, shadow roots). pattern: which of the pattern's matches are
// addresses.
std::vector<std::string> AddressesShown(const RenderedPage& page, AddressPattern pattern = AddressPattern::RealDomains);

// The note of a level-5 finding for a plain mailto: link that the page's own script wrote where the
// file has click links (a framework's hydration rendering the link anew): the click link cannot
// hold there. (A link protected by references shows as a plain mailto: in any browser's DOM, with
// or without a script: level 1 already finds it.)
extern const char* const kRewrittenByScript;

// Level 5 after levels 0-4: each address the browser shows that none of findings holds is added
// after them, at level 5 and without a place in the file. An address a lower level finds keeps
// that level. clickLinks: the file has click links; a new address in a plain mailto: link is then
// noted as one the page's script wrote back (kRewrittenByScript).
void AddShownAddresses(const RenderedPage& page, std::vector<Finding>& findings,
                       AddressPattern pattern = AddressPattern::RealDomains, bool clickLinks = false);

// The note of a level-6 finding that pressing one of protect's click links revealed.
extern const char* const kRevealedByClickLink;

// Level 6 after level 5: each address that the page shows once pressed all over (read as level 5
// reads it) or that a navigation, new window or mailto: hand-off it tried holds, and none of
// findings holds, added at level 6 without a place; one a click link gave noted so.
void AddPressedAddresses(const ClickedPage& clicked, std::vector<Finding>& findings,
                         AddressPattern pattern = AddressPattern::RealDomains);

// What the browser's run of a page gave beside its findings.
struct PageRun
{
    std::size_t Refused = 0;     // requests refused
    std::optional<Status> Error; // the browser's failure; the lower levels' findings stand
};

// check's work on one file: what its kind's levels up to level 4 find, and where the run has a
// browser (level 5) and the file is one a browser runs as a page, what the browser shows of the
// file at path (its site's folder root) joined after them. run: the requests refused, and the
// browser's error, beside the findings that stand without it.
void CheckFile(const std::string& path, const std::string& root, const FileKind& kind, LoadedFile& file,
               const Reading& reading, Browser* browser, std::vector<Finding>& findings, PageRun& run);

} // namespace tarnwerk::cli
