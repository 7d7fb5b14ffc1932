#include "cli/levels/TopLevelDomains.h"

#include "cli/core/Text.h"

#include <algorithm>
#include <libpsl.h>
#include <string>

namespace tarnwerk::cli
{
namespace
{

// psl_latest(NULL) takes the newer of the distribution's file (Debian's publicsuffix package) and
// the list libpsl was built with; read once for the run and shared by every thread (libpsl only
// reads it).
const psl_ctx_t* List()
{
    static const psl_ctx_t* const list = psl_latest(nullptr);
    return list;
}

bool IsAsciiLabelCharacter(char c)
{
    return IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '-';
}

} // namespace

bool IsTopLevelDomain(std::string_view label)
{
    const psl_ctx_t* list = List();
    if (list == nullptr)
        return true;
    if (label.empty() || label.find('.') != std::string_view::npos)
        return false;
    // libpsl compares lower-case labels; the Unicode ones it lower-cases itself.
    std::string lower = AsciiLower(label);
    const bool ascii =
        std::none_of(lower.begin(), lower.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!ascii)
    {
        char* unicodeLower = nullptr;
        if (psl_str_to_utf8lower(lower.c_str(), "utf-8", nullptr, &unicodeLower) != PSL_SUCCESS)
            return false;
        lower = unicodeLower;
        psl_free_string(unicodeLower);
    }
    // A wildcard rule alone (*.ck) names its top-level domain too; the list's implicit "*" rule
    // would make every label one, so it is left out.
    return psl_is_public_suffix2(list, lower.c_str(), PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}

std::vector<AddressMatch> FindRealAddresses(std::string_view text, bool unicode, AddressPattern pattern)
{
    std::vector<AddressMatch> matches = FindAddresses(text, unicode);
    if (pattern == AddressPattern::Bare)
        return matches;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < matches.size(); ++i)
    {
        AddressMatch match = matches[i];
        // The pattern's match ends in a dot and at least two letters.
        const std::size_t labelBegin = text.rfind('.', match.End - 1) + 1;
        std::size_t labelEnd = match.End;
        while (labelEnd < text.size() && IsAsciiLabelCharacter(text[labelEnd]))
            ++labelEnd;
        // A label taken whole never runs into the next match's local part (a@b.xn--p1ai@c.de).
        const bool intoNext = i + 1 < matches.size() && labelEnd > matches[i + 1].Begin;
        if (labelEnd > match.End && !intoNext && IsTopLevelDomain(text.substr(labelBegin, labelEnd - labelBegin)))
            match.End = labelEnd;
        else if (!IsTopLevelDomain(text.substr(labelBegin, match.End - labelBegin)))
            continue;
        matches[kept++] = match;
    }
    matches.resize(kept);
    return matches;
}

} // namespace tarnwerk::cli
