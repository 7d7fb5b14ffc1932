// The seven-line script block that keeps local part and domain of the address apart in two string
// variables and joins them with "@" only in the browser.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarnwerk
{

// Address is split at its first "@"; SubjectQuery ("?subject=..." or empty) follows the domain.
// The link text is Name when NameEnabled, otherwise the local part (inserted by the script).
// Typed text is escaped only where it would end its string literal, the script element or the href
// it is written into; "@" is written as \x40 so that the page source holds no address.
std::array<std::string, 7> BuildJavaScriptSnippet(std::string_view Address, std::string_view SubjectQuery,
                                                  bool NameEnabled, std::string_view Name);

} // namespace tarnwerk
