#include "cli/browser/Rendered.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::AddressesShown;
using tarnwerk::cli::AddShownAddresses;
using tarnwerk::cli::Finding;
using tarnwerk::cli::Level;
using tarnwerk::cli::RenderedPage;

TEST(AddressesShown, ReadsEveryPartOfWhatTheBrowserShows)
{
    // clang-format off
    struct Row
    {
        const char* what;
        RenderedPage page;
        // Whole vectors are compared, so order counts. In the last row the DOM gives x and z, the
        // text adds only w, the attribute repeats x and the link adds v. Where a URL holds %62oss,
        // the address is expected both as written and with %62 decoded to b.
        std::vector<std::string> expected;
    } rows[] = {
        {"nothing shown", {"<html><body><p>Hello</p></body></html>", "Hello", {}, {}}, {}},
        {"the DOM's href with an escaped @ (level 2 of the DOM)",
         {"<html><body><a href=\"mailto:a%40b.de\">mail</a></body></html>", "mail", {"mailto:a%40b.de"}, {}},
         {"a@b.de"}},
        {"the DOM's text split by a tag (level 3 of the DOM)",
         {"<html><body><p>kontakt<b>@</b>example.com</p></body></html>", "", {}, {}}, {"kontakt@example.com"}},
        {"a DOM still declaring windows-1252 is the browser's Unicode",
         {"<html><head><meta charset=\"windows-1252\"></head><body>j\xC3\xBCrgen@example.de</body></html>", "", {}, {}},
         {"j\xC3\xBCrgen@example.de"}},
        {"rendered text with a reference written as text",
         {"", "Write to info&#64;example.org", {}, {}}, {"info@example.org"}},
        {"an attribute value", {"", "", {"c@d.org"}, {}}, {"c@d.org"}},
        {"a link's URL with escapes", {"", "", {}, {"mailto:%62oss@example.biz"}}, {"%62oss@example.biz", "boss@example.biz"}},
        {"each address once, the DOM's first",
         {"<p>x@y.org z@y.org</p>", "z@y.org w@y.org", {"x@y.org"}, {"mailto:v@y.org"}},
         {"x@y.org", "z@y.org", "w@y.org", "v@y.org"}},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(AddressesShown(row.page), row.expected) << row.what;
}

// What a lower level found keeps its level and place; the rest comes after it at level 5, placeless.
TEST(AddShownAddresses, AddsWhatNoLowerLevelFound)
{
    Finding static_;
    static_.Offset = 120;
    static_.Position = {6, 17};
    static_.Address = "info@example.org";
    static_.Level = Level::ScriptConstants;
    std::vector<Finding> findings = {static_};
    const RenderedPage page{"<a href=\"mailto:info@example.org\">info@example.org</a>",
                            "late@example.org",
                            {"mailto:info@example.org"},
                            {"mailto:late@example.org"}};
    AddShownAddresses(page, findings);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].Address, "info@example.org");
    // Being shown by the browser must not raise an address already found to PageRun.
    EXPECT_EQ(findings[0].Level, Level::ScriptConstants);
    EXPECT_TRUE(findings[0].Located);
    EXPECT_EQ(findings[0].Position.Line, 6u);
    EXPECT_EQ(findings[1].Address, "late@example.org");
    EXPECT_EQ(findings[1].Level, Level::PageRun);
    EXPECT_FALSE(findings[1].Located);
}

} // namespace
