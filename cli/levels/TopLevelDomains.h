// Real addresses only: of what the harvesters' pattern matches, an address is what ends in a
// top-level domain of the Public Suffix List (the ICANN section's last labels: the generic, country
// and internationalised ones), as the widely used harvester pattern libraries validate it, so that
// a picture's name (logo@2x.png), a package's version (pkg@1.2.3-beta.tgz) or a file of a site
// (icon@3x.webp) is no address. The list is read once, when first asked, through Debian's libpsl:
// the newer of the list that Debian's publicsuffix package installs and the one built into libpsl.
#pragma once

#include "cli/levels/Addresses.h"

#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// Which of the pattern's matches count: those with a top-level domain of the list, or all of them
// (check --bare-pattern, to compare).
enum class AddressPattern
{
    RealDomains,
    Bare
};

// Whether label, one label in UTF-8 in any case ("org", "DE", "рф", "xn--p1ai"), is a top-level
// domain of the list. Where no list can be read, every label is one: a missing list hides nothing.
bool IsTopLevelDomain(std::string_view label);

// What FindAddresses(text, unicode) matches, less the matches whose last label is no top-level
// domain. A last label that the pattern cut at a digit or a hyphen is taken whole where that whole
// is one (the ASCII form of an internationalised domain: info@example.xn--p1ai).
std::vector<AddressMatch> FindRealAddresses(std::string_view text, bool unicode,
                                            AddressPattern pattern = AddressPattern::RealDomains);

} // namespace tarnwerk::cli
