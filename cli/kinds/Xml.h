// XML files (RSS and Atom feeds, sitemaps, SVG), read with expat and never written back from a
// parse. Level 1 decodes the references; protect writes an address in element text or in an
// attribute value as character references, which every XML parser reads as the same value. The
// HTML that a feed element carries (RSS description, content:encoded, Atom text of type "html")
// is read and protected as an HTML page, and its protection escaped as the element was: escaped
// markup stays escaped, CDATA stays CDATA, so a feed reader renders the same text and links.
#pragma once

#include "cli/kinds/Kinds.h"

namespace tarnwerk::cli
{

const FileKind& XmlKind();

} // namespace tarnwerk::cli
