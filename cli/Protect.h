// protect: the edits that leave no address visible in a page's source, and writing them.
#pragma once

#include "cli/Html.h"
#include "cli/Page.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// Replace the file's bytes [Begin, End) by Replacement.
struct Edit
{
    std::uint32_t Begin = 0;
    std::uint32_t End = 0;
    std::string Replacement;
};

// The text as character references for a page of the charset: on a UTF-8 page one reference per
// code point, on a Windows-1252 page the desktop program's one per byte of the code page (a code
// point the code page lacks gets its own reference). A character that no reference writes
// faithfully (U+0080..U+009F that browsers read as Windows-1252) stays as it is. keepHighBytes (a
// Windows-1252 page by the fallback alone): the code page's characters above 127 stay bytes, so
// the page stays one that is not UTF-8 and is read in the same charset again.
std::string PageReferences(std::string_view utf8, Charset charset, bool keepHighBytes = false);

// A rewrite protect leaves out although its place is text or a mailto: href.
struct LeftAddress
{
    std::uint32_t Begin = 0; // the file's bytes it would have replaced
    std::uint32_t End = 0;
    std::string Text; // UTF-8: what stands there
    Place Why = Place::BeforeDeclaration;
};

struct Protection
{
    std::vector<Edit> Edits;
    std::vector<LeftAddress> LeftAlone; // in the order of the page
};

// The edits of one page as a plan proposes them, in the offsets of the page's text: an edit that
// would not change a byte is left out, so a protected page gives none.
class EditPlan
{
public:
    explicit EditPlan(const Page& page) : page_(page) {}
    void Propose(std::uint32_t textBegin, std::uint32_t textEnd, std::string replacement);
    // The edits sorted (an insertion before an edit that begins where it stands) and apart, less
    // those that would push the charset declaration out of the bytes readers look in.
    Protection Take();

private:
    struct Proposed
    {
        Edit Change;
        std::string_view Shown; // in the page's text
    };
    const Page& page_;
    std::vector<Proposed> proposed_;
};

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

// The bytes with the edits (sorted, not overlapping) applied, in one pass.
std::string ApplyEdits(std::string_view bytes, const std::vector<Edit>& edits);

} // namespace tarnwerk::cli
