// Level 5: what a harvester that runs the page reads, once the browser has run it.
#pragma once

#include "cli/browser/Browser.h"
#include "cli/kinds/Check.h"

#include <string>
#include <vector>

namespace tarnwerk::cli
{

// Every address that levels 0-3 find in what the browser shows of a page: the serialised DOM read
// as a page (raw, references decoded, mailto: escapes decoded, text content), and its rendered
// text, every attribute value and every link's URL read raw, with references decoded and with
// mailto: escapes decoded. Each address once, in the order first found (DOM, text, attributes,
// links).
std::vector<std::string> AddressesShown(const RenderedPage& page);

// Level 5 after levels 0-4: each address the browser shows that none of findings holds is added
// after them, at level 5 and without a place in the file. An address a lower level finds keeps
// that level.
void AddShownAddresses(const RenderedPage& page, std::vector<Finding>& findings);

} // namespace tarnwerk::cli
