#include "cli/levels/WrittenOut.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using tarnwerk::cli::FindWrittenOutAddresses;
using tarnwerk::cli::WrittenOutAddress;

std::string Found(const std::string& text)
{
    std::string found;
    for (const WrittenOutAddress& w : FindWrittenOutAddresses(text, true))
        found += "[" + w.Address + " as " + w.Written + "]";
    return found;
}

// The written-out forms as pages write them and the deobfuscation modules of harvesters read them
// back (each found, as the text has it).
TEST(FindWrittenOutAddresses, WrittenOutForms)
{
    // clang-format off
    struct Row
    {
        const char* form;
        std::string text;
        std::string expected;
    } rows[] = {
        {"words in square brackets", "Mail: name [at] example [dot] org.", "[name@example.org as name [at] example [dot] org]"},
        {"at in parentheses, real dots", "name(at)example.org", "[name@example.org as name(at)example.org]"},
        {"capitals between spaces", "name AT example DOT org", "[name@example.org as name AT example DOT org]"},
        {"German", "name (\xC3\xA4t) example (punkt) de", "[name@example.de as name (\xC3\xA4t) example (punkt) de]"},
        {"German, capital umlaut", "name (\xC3\x84T) example (PUNKT) de", "[name@example.de as name (\xC3\x84T) example (PUNKT) de]"},
        {"braces, blanks inside, two dots", "name { at } example {dot} co {dot} uk", "[name@example.co.uk as name { at } example {dot} co {dot} uk]"},
        {"brackets in capitals", "NAME [AT] EXAMPLE [DOT] ORG", "[NAME@EXAMPLE.ORG as NAME [AT] EXAMPLE [DOT] ORG]"},
        {"a zero-width space in the local part", "na\xE2\x80\x8Bme@example.org", "[name@example.org as na<U+200B>me@example.org]"},
        {"soft hyphens in both parts", "in\xC2\xAD" "fo@exam\xC2\xAD" "ple.com", "[info@example.com as in<U+00AD>fo@exam<U+00AD>ple.com]"},
        {"a word joiner before the @", "info\xE2\x81\xA0@example.com", "[info@example.com as info<U+2060>@example.com]"},
        {"no-break spaces round the word", "name\xC2\xA0[at]\xC2\xA0" "example.org", "[name@example.org as name\xC2\xA0[at]\xC2\xA0" "example.org]"},
        {"two in a line", "a [at] b [dot] de, c (at) d (dot) fr", "[a@b.de as a [at] b [dot] de][c@d.fr as c (at) d (dot) fr]"},
        {"a real @, the dot in capitals", "name@example PUNKT de", "[name@example.de as name@example PUNKT de]"},
        {"a zero-width no-break space", "name\xEF\xBB\xBF@example.org", "[name@example.org as name<U+FEFF>@example.org]"},
        {"internationalised", "j\xC3\xBCrgen [at] b\xC3\xBC" "cher [dot] de", "[j\xC3\xBCrgen@b\xC3\xBC" "cher.de as j\xC3\xBCrgen [at] b\xC3\xBC" "cher [dot] de]"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(Found(row.text), row.expected) << row.form;
}

// Text that is no written-out address: each must give nothing.
TEST(FindWrittenOutAddresses, ProseStaysOut)
{
    // clang-format off
    struct Row
    {
        const char* what;
        std::string text;
    } rows[] = {
        {"at and dot as words", "look at the example dot com site"},
        {"at as a word before a domain", "Find us at example.com"},
        {"capitals all round", "WRITE TO US AT HOME DOT COM"},
        {"a plain address (the pattern finds it)", "name@example.org"},
        {"an invisible character outside the address", "\xE2\x80\x8Bname@example.org\xC2\xAD"},
        {"a sentence after (at)", "We met (at) noon. Org charts follow."},
        {"no top-level domain", "logo [at] 2x [dot] png"},
        {"a bracket word that is no at", "name [as] example [dot] org"},
        {"a bracket not closed", "name [at example [dot] org"},
        {"nothing before the token", "[at] example [dot] org"},
        {"a line between", "name [at]\nexample [dot] org"},
        {"AT without blanks", "nameATexample.org"},
        {"lower-case at between spaces", "name at example.org"},
        {"a price", "5 (at) 3.50 EUR"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(Found(row.text), "") << row.what;
}

TEST(FindWrittenOutAddresses, PlacesInTheText)
{
    const std::string text = "Mail: name [at] example [dot] org.";
    const auto found = FindWrittenOutAddresses(text, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text.substr(found[0].Begin, found[0].End - found[0].Begin), "name [at] example [dot] org");
}

} // namespace
