// Edits of a file's bytes: what replaces which range, what a plan leaves out, and applying them.
#pragma once

#include "cli/core/Page.h"
#include "cli/core/Places.h"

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

// An address protect leaves as it is: a rewrite left out although its place is text or a mailto:
// href, or an address in a place protect leaves alone (as check names it).
struct LeftAddress
{
    std::uint32_t Begin = 0; // the file's bytes it would have replaced
    std::uint32_t End = 0;
    std::string Text; // UTF-8: what stands there
    Place Why = Place::BeforeDeclaration;
    // Why, in check's words (with what to do, where check says it); null: LeftAloneReason(Why).
    const char* Reason = nullptr;
};

inline const char* ReasonOf(const LeftAddress& left)
{
    return left.Reason != nullptr ? left.Reason : LeftAloneReason(left.Why);
}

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

// The bytes with the edits (sorted, not overlapping) applied, in one pass.
std::string ApplyEdits(std::string_view bytes, const std::vector<Edit>& edits);

} // namespace tarnwerk::cli
