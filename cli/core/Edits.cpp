#include "cli/core/Edits.h"

#include <algorithm>
#include <cstdint>

namespace tarnwerk::cli
{

void EditPlan::Propose(std::uint32_t textBegin, std::uint32_t textEnd, std::string replacement)
{
    Edit edit{page_.SourceOffset(textBegin), page_.SourceOffset(textEnd), std::move(replacement)};
    if (std::string_view(page_.Bytes).substr(edit.Begin, edit.End - edit.Begin) != edit.Replacement)
        proposed_.push_back({std::move(edit), page_.Text().substr(textBegin, textEnd - textBegin)});
}

Protection EditPlan::Take()
{
    std::sort(proposed_.begin(), proposed_.end(), [](const Proposed& a, const Proposed& b) {
        return a.Change.Begin != b.Change.Begin ? a.Change.Begin < b.Change.Begin : a.Change.End < b.Change.End;
    });
    // Edits never overlap (an href value and a text node are apart); should the parser ever report
    // one range twice, it is written once.
    Protection protection;
    protection.Edits.reserve(proposed_.size());
    const std::int64_t declarationEnd = page_.DeclarationEnd.value_or(0);
    std::int64_t growth = 0; // of the edits kept before the declaration
    for (Proposed& proposed : proposed_)
    {
        Edit& edit = proposed.Change;
        if (!protection.Edits.empty() && edit.Begin < protection.Edits.back().End)
            continue;
        // Readers look for the charset declaration in the first bytes only: an edit before it
        // that would push it out is left out.
        if (edit.Begin < declarationEnd)
        {
            const std::int64_t more = static_cast<std::int64_t>(edit.Replacement.size()) - (edit.End - edit.Begin);
            if (declarationEnd + growth + more > kPrescanBytes)
            {
                protection.LeftAlone.push_back(
                    {edit.Begin, edit.End, std::string(proposed.Shown), Place::BeforeDeclaration});
                continue;
            }
            growth += more;
        }
        protection.Edits.push_back(std::move(edit));
    }
    proposed_.clear();
    return protection;
}

std::string ApplyEdits(std::string_view bytes, const std::vector<Edit>& edits)
{
    std::size_t size = bytes.size();
    for (const Edit& edit : edits)
        size += edit.Replacement.size() - (edit.End - edit.Begin);
    std::string out;
    out.reserve(size);
    std::size_t copied = 0;
    for (const Edit& edit : edits)
    {
        out.append(bytes.substr(copied, edit.Begin - copied));
        out.append(edit.Replacement);
        copied = edit.End;
    }
    out.append(bytes.substr(copied));
    return out;
}

} // namespace tarnwerk::cli
