// The address pattern harvesters use, [A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}, matched
// leftmost first and as far as it reaches, as a regular-expression engine does. On UTF-8 pages it is
// widened to Unicode letters and digits (in the local part, the domain and the last label), so that
// internationalised addresses count too.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

struct AddressMatch
{
    std::size_t Begin = 0;
    std::size_t End = 0;
};

// unicode: the text is UTF-8 and the widened pattern applies; otherwise only the ASCII classes
// match and every byte above 127 stops an address.
std::vector<AddressMatch> FindAddresses(std::string_view text, bool unicode);

// A letter or a digit: ASCII, or a Unicode one as the widened pattern takes it.
bool IsLetterOrDigit(char32_t c);

} // namespace tarnwerk::cli
