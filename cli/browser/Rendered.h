// Level 5: what a harvester that runs the page reads, once the browser has run it.
#pragma once

#include "cli/browser/Browser.h"
#include "cli/kinds/HtmlPage.h"

#include <string>
#include <vector>

namespace tarnwerk::cli
{

// Every address that levels 0-3 find in what the browser shows of a page: the serialised DOM read
// as a page (raw, references decoded, mailto: escapes decoded, text content), and its rendered
// text, every attribute value and every link's URL read raw, with references decoded and with
// mailto: escapes decoded. Each address once, in the order first found (DOM, text, attributes,
// links). pattern: which of the pattern's matches are addresses.
std::vector<std::string> AddressesShown(const RenderedPage& page, AddressPattern pattern = AddressPattern::RealDomains);

// Level 5 after levels 0-4: each address the browser shows that none of findings holds is added
// after them, at level 5 and without a place in the file. An address a lower level finds keeps
// that level.
void AddShownAddresses(const RenderedPage& page, std::vector<Finding>& findings,
                       AddressPattern pattern = AddressPattern::RealDomains);

// check's work on one file: what its kind's levels up to level 4 find, and where the run has a
// browser (level 5) and the file is one a browser runs as a page, what the browser shows of the
// file at path joined after them. An error where the browser could not show the page.
Status CheckFile(const std::string& path, const FileKind& kind, LoadedFile& file, const Reading& reading,
                 Browser* browser, std::vector<Finding>& findings);

} // namespace tarnwerk::cli
