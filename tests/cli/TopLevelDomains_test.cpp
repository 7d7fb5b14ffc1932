#include "cli/levels/TopLevelDomains.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::AddressMatch;
using tarnwerk::cli::AddressPattern;
using tarnwerk::cli::FindRealAddresses;
using tarnwerk::cli::IsTopLevelDomain;

std::string Found(const std::string& text, bool unicode, AddressPattern pattern)
{
    std::string found;
    for (const AddressMatch& m : FindRealAddresses(text, unicode, pattern))
        found += "[" + text.substr(m.Begin, m.End - m.Begin) + "]";
    return found;
}

// Each label's answer is what Debian's publicsuffix list (2023 and later) says in its ICANN section.
TEST(IsTopLevelDomain, TheListsLastLabels)
{
    // clang-format off
    struct Row
    {
        const char* label;
        bool expected;
        const char* why;
    } rows[] = {
        {"org", true, "generic"},
        {"de", true, "country code"},
        {"DE", true, "any case"},
        {"co.uk", false, "a suffix of two labels is no label"},
        {"museum", true, "sponsored"},
        {"amsterdam", true, "a new generic of a city"},
        {"app", true, "a new generic"},
        {"zip", true, "a new generic that is also a file's extension"},
        {"ck", true, "only a wildcard rule (*.ck) names it"},
        {"\xD1\x80\xD1\x84", true, "internationalised: .рф"},
        {"\xD0\xA0\xD0\xA4", true, "internationalised, upper case: .РФ"},
        {"xn--p1ai", true, "internationalised in its ASCII form"},
        {"\xE4\xB8\xAD\xE5\x9B\xBD", true, "internationalised: .中国"},
        {"png", false, "a picture"},
        {"jpg", false, "a picture"},
        {"webp", false, "a picture"},
        {"svg", false, "a picture"},
        {"css", false, "a style sheet"},
        {"js", false, "a script"},
        {"ts", false, "a script"},
        {"example", false, "reserved, never delegated"},
        {"localhost", false, "reserved, never delegated"},
        {"", false, "nothing"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(IsTopLevelDomain(row.label), row.expected) << row.label << ": " << row.why;
}

TEST(FindRealAddresses, KeepsWhatEndsInATopLevelDomain)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string text;
        bool unicode;
        std::string real; // what counts as an address
        std::string bare; // what the pattern alone matches (--bare-pattern)
    } rows[] = {
        {"a theme's high-density picture", "<img src=\"logo@2x.png\" srcset=\"logo@2x.png 2x\">", true, "", "[logo@2x.png][logo@2x.png]"},
        {"a webp picture in text", "icon@3x.webp", true, "", "[icon@3x.webp]"},
        {"a package with a version and its archive", "npm i pkg@1.2.3-beta.tgz", true, "", "[pkg@1.2.3-beta.tgz]"},
        {"a scoped package", "@scope/pkg@latest.js", true, "", "[pkg@latest.js]"},
        {"a plain address", "Mail kontakt@example.com now", true, "[kontakt@example.com]", "[kontakt@example.com]"},
        {"upper case", "INFO@EXAMPLE.ORG", false, "[INFO@EXAMPLE.ORG]", "[INFO@EXAMPLE.ORG]"},
        {"a country's second level", "a@b.co.uk", false, "[a@b.co.uk]", "[a@b.co.uk]"},
        {"a new generic", "hello@studio.amsterdam", false, "[hello@studio.amsterdam]", "[hello@studio.amsterdam]"},
        {"internationalised domain and top-level domain", "info@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84", true,
         "[info@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84]", "[info@\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84]"},
        {"ASCII form of an internationalised one, taken whole", "info@example.xn--p1ai.", false, "[info@example.xn--p1ai]", "[info@example.xn]"},
        {"a label cut at a digit stays cut where the whole is none", "a@b.de2", false, "[a@b.de]", "[a@b.de]"},
        {"a label taken whole never runs into the next address", "a@b.xn--p1ai@c.de", false, "[--p1ai@c.de]", "[a@b.xn][--p1ai@c.de]"},
        {"a reserved name", "user@host.example", false, "", "[user@host.example]"},
        {"one real among pictures", "a@2x.png b@c.de d@3x.jpg", false, "[b@c.de]", "[a@2x.png][b@c.de][d@3x.jpg]"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        EXPECT_EQ(Found(row.text, row.unicode, AddressPattern::RealDomains), row.real) << row.source;
        EXPECT_EQ(Found(row.text, row.unicode, AddressPattern::Bare), row.bare) << row.source;
    }
}

} // namespace
