// protect: the edits that leave no address visible in a page's source, and writing them.
#pragma once

#include "cli/core/Edits.h"
#include "cli/core/Page.h"
#include "cli/html/Html.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// The text as character references for a page of the charset: on a UTF-8 page one reference per
// code point, on a Windows-1252 page the desktop program's one per byte of the code page (a code
// point the code page lacks gets its own reference). A character that no reference writes
// faithfully (U+0080..U+009F that browsers read as Windows-1252) stays as it is. keepHighBytes (a
// Windows-1252 page by the fallback alone): the code page's characters above 127 stay bytes, so
// the page stays one that is not UTF-8 and is read in the same charset again.
std::string PageReferences(std::string_view utf8, Charset charset, bool keepHighBytes = false);

// The value of a mailto: href as the Mailto page writes it: the scheme's letters as references,
// the colon plain, the rest as references; an unquoted value gets double quotes round them.
std::string MailtoHrefReferences(const HrefValue& href, Charset charset, bool keepHighBytes);

// Every mailto: href written as the Mailto page writes it (the scheme's letters as references,
// the colon plain, the rest as references) and every address in the page's text as references;
// scripts, styles, text areas, noscript, comments, other attributes, email_off regions and selects
// holding tags the parser ignores are left alone.
// Edits that would not change a byte are left out, so a protected page gives none. Before a
// charset declaration that the pre-scan's bytes hold, the edits are kept in the page's order
// while the declaration stays inside those bytes; the rest are left alone.
Protection PlanProtection(const Page& page, PageParse& parse);
Protection PlanProtection(const Page& page);

// False only where PlanProtection gives no edit for sure, read without a parse: the pattern finds
// no address in the text, no address split by tags may stand in it (MayHoldSplitAddresses), and
// every href value in it that can be a mailto: one (a value whose name "href" stands
// anywhere, in a tag or not) is already written as protect writes it. text: what the parser
// reads; source(begin, end): the file's bytes that text's [begin, end) stands for.
bool MayNeedProtection(std::string_view text, Charset charset, bool keepHighBytes,
                       std::string_view (*source)(const void* context, std::uint32_t begin, std::uint32_t end),
                       const void* context);
bool MayNeedProtection(const Page& page);

} // namespace tarnwerk::cli
