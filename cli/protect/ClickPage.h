// protect --method click: the edits that turn every mailto: link of a page, and every address in
// its text, into a click link, and load the decoder where the page gained one.
#pragma once

#include "cli/core/Page.h"
#include "cli/protect/Click.h"
#include "cli/protect/Protect.h"

#include <string>
#include <vector>

namespace tarnwerk::cli
{

// A mailto: link (<a href="mailto:...">) keeps its element, its other attributes and its content:
// its href becomes the fallback with the stored form beside it, and an address in its text the
// label. An address in text becomes a whole click link. Where no link can stand (in the title,
// an option or a button, inside another link, in SVG or MathML) the address, and a mailto: href
// on an element that is not a link, is written as references, as the default method does.
// Addresses already written as references count too, so a page protected before is made anew.
// A page that gained a click link and does not load the decoder yet gets
// <script src="URL" defer></script> at the end of its head, or before its first click link where
// it has no head of its own. The same places are left alone as by the default method; a page
// protected so gives no edits.
Protection PlanClickProtection(const Page& page, PageParse& parse, const ClickProtection& options);

} // namespace tarnwerk::cli
