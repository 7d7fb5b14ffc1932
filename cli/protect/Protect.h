// protect: the edits that leave no address visible in a page's source, and writing them.
#pragma once

#include "cli/core/Edits.h"
#include "cli/core/Page.h"
#include "cli/html/Html.h"
#include "cli/protect/References.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// How a protected mailto: href writes its scheme: as references (as the Mailto page writes it), or
// plain, for feeds, whose readers (Debian's python3-feedparser) resolve a relative URL against the
// feed's address before they decode references, so that "&#109;&#97;...:" would become a path.
enum class MailtoScheme
{
    References,
    Plain
};

// The value of a mailto: href as the Mailto page writes it: the scheme's letters as references
// (or plain), the colon plain, the rest as references; an unquoted value gets double quotes round
// them.
std::string MailtoHrefReferences(const HrefValue& href, Charset charset, bool keepHighBytes,
                                 MailtoScheme scheme = MailtoScheme::References);

// Whether text is JSON (a data block that protect may write \u0040 in).
bool IsJsonText(std::string_view text);

// What both methods write outside text and links: an address in an attribute value as references
// (an unquoted value gets double quotes), the "@" of an address in a JSON data block as \u0040.
void ProposeInAttributesAndDataBlocks(const Page& page, const PageStructure& structure, EditPlan& plan);

// Every mailto: href written as the Mailto page writes it (the scheme's letters as references,
// the colon plain, the rest as references), every address in the page's text and in attribute
// values as references, and the "@" of an address in a JSON data block as \u0040; scripts, styles,
// text areas, noscript, comments, email_off regions and selects holding tags the parser ignores
// are left alone.
// Edits that would not change a byte are left out, so a protected page gives none. Before a
// charset declaration that the pre-scan's bytes hold, the edits are kept in the page's order
// while the declaration stays inside those bytes; the rest are left alone.
Protection PlanProtection(const Page& page, PageParse& parse, MailtoScheme scheme = MailtoScheme::References);
Protection PlanProtection(const Page& page, MailtoScheme scheme = MailtoScheme::References);

// False only where PlanProtection gives no edit for sure, read without a parse: the pattern finds
// no address in the text, no address split by tags may stand in it (MayHoldSplitAddresses), and
// every href value in it that can be a mailto: one (a value whose name "href" stands
// anywhere, in a tag or not) is already written as protect writes it. text: what the parser
// reads; source(begin, end): the file's bytes that text's [begin, end) stands for; scheme: how
// PlanProtection is asked to write the scheme.
bool MayNeedProtection(std::string_view text, Charset charset, bool keepHighBytes,
                       std::string_view (*source)(const void* context, std::uint32_t begin, std::uint32_t end),
                       const void* context, MailtoScheme scheme = MailtoScheme::References);
bool MayNeedProtection(const Page& page);

} // namespace tarnwerk::cli
