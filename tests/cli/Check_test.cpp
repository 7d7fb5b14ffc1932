#include "CliTestKit.h"
#include "cli/kinds/HtmlPage.h"
#include "encoder/Encoder.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::CheckPage;
using tarnwerk::cli::Finding;
using tarnwerk::cli::LeftAloneReason;
using tarnwerk::cli::Level;
using tarnwerk::cli::Page;
using tarnwerk::test::AllLevels;
using tarnwerk::test::LoadOrFail;
using tarnwerk::test::ReadablePages;
using tarnwerk::test::ReadFixture;

// One finding as "line:column address Llevel [reason]".
std::string Describe(const Finding& f)
{
    std::string text = std::to_string(f.Position.Line) + ":" + std::to_string(f.Position.Column) + " " + f.Address +
                       " L" + std::to_string(tarnwerk::cli::Number(f.Level));
    if (const char* reason = LeftAloneReason(f.Where))
        text += std::string(" [") + reason + "]";
    return text;
}

std::string DescribeAll(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& f : findings)
        text += Describe(f) + "\n";
    return text;
}

TEST(CheckPage, Fixtures)
{
    // Positions counted in the fixture files; each row says what the level sees.
    // clang-format off
    struct Row
    {
        const char* fixture;
        int level;
        std::vector<std::string> expected;
    } rows[] = {
        {"address-split-by-tag.html", 2, {}},
        {"address-split-by-tag.html", 3, {"4:13 kontakt@example.com L3", "5:1 info@example.org L3"}},
        {"hidden-decoy.html", 2, {}},
        {"hidden-decoy.html", 3, {"4:13 info@example.org L3", "5:8 sales@example.org L3"}},
        {"address-in-script.html", 0, {"3:24 support@example.com L0 [script]", "4:21 design@example.com L0 [style]",
                                       "7:25 office@example.com L0", "8:23 draft@example.com L0 [textarea]",
                                       "9:19 legacy@example.com L0 [comment]", "10:32 photo@example.com L0"}},
        {"email-off-region.html", 0, {"4:15 press@example.com L0", "5:53 keep@example.com L0 [email_off region]",
                                      "5:71 keep@example.com L0 [email_off region]", "6:37 after@example.com L0",
                                      "6:56 after@example.com L0"}},
        {"already-protected.html", 0, {}},
        {"already-protected.html", 1, {"4:49 kontakt@example.com L1", "4:160 kontakt@example.com L1", "5:4 hi@example.org L1"}},
        // The Mailto page's references hide the address from level 0 only; the href's "@" is "%40" there.
        {"lookalike-docutils-escaped-mailto.html", 1, {"11:42 maintainers@example.org L0 [style]",
                                                       "26:78 policy-list@lists.example.org L0",
                                                       "26:109 policy-list@lists.example.org L0"}},
        {"lookalike-docutils-escaped-mailto.html", 3, {"11:42 maintainers@example.org L0 [style]",
                                                       "21:67 ada@example.org L2", "21:102 ada@example.org L3",
                                                       "22:67 bob@example.org L2", "22:102 bob@example.org L3",
                                                       "26:78 policy-list@lists.example.org L0",
                                                       "26:109 policy-list@lists.example.org L0"}},
        // Windows-1252: columns in bytes; the ASCII pattern stops at the u-umlaut of "m\xFCller-shop".
        {"windows-1252-page.html", 0, {"4:78 info@example.de L0", "5:20 info@example.de L0", "5:58 info@example.de L0"}},
        // UTF-8 with a byte order mark: columns in code points, the mark not counted on line 1.
        {"utf8-bom.html", 0, {"4:12 j\xC3\xBCrgen@b\xC3\xBC" "cher.example.de L0", "5:11 \xC3\xA4rger@example.com L0"}},
        {"address-hidden-in-script.html", 3, {}},
        {"address-hidden-in-script.html", 4, {"6:17 kontakt@example.com L4 [script]", "8:61 kontakt@example.com L4 [script]",
                                              "12:17 admin@example.net L4 [script]", "14:35 web@example.org L4 [script]"}},
        // The folded link's "%20" is decoded as a mailto: URL's: boss@example.biz where its literal begins.
        {"escaped-address-in-folded-mailto.html", 4, {"6:14 boss@example.biz L4 [script]",
                                                      "7:22 sales@example.biz L0 [script]",
                                                      "7:48 cc%20boss@example.biz L4 [script]"}},
        {"malformed-page.html", 0, {"3:45 first@example.com L0", "4:8 stray@example.com L0", "4:33 cell@example.com L0",
                                    "5:16 bare@example.com L0", "5:33 bare@example.com L0",
                                    "6:11 x@y.com L0 [markup]", "7:6 last@example.com L0 [markup]"}},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const Page page = LoadOrFail(ReadFixture(row.fixture));
        std::string expected;
        for (const std::string& line : row.expected)
            expected += line + "\n";
        EXPECT_EQ(DescribeAll(CheckPage(page, static_cast<Level>(row.level))), expected)
            << row.fixture << " at level " << row.level;
    }
}

// A mailto: URL's local part as %HH escapes matches the pattern as it stands ("%" is one of its
// characters), but what a mail program reads is the decoded address: level 2 reports that one.
TEST(CheckPage, EscapedLocalPartIsReportedDecodedAtLevelTwo)
{
    const Page page =
        LoadOrFail("<p><a href=\"mailto:%61%62%63@example.org\">x</a> <a href=\"mailto:50%25@example.org\">y</a>"
                   "<a href=\"mailto:a%2Bb@example.org\">z</a></p>");
    EXPECT_EQ(DescribeAll(CheckPage(page, Level::References)),
              "1:20 %61%62%63@example.org L0\n1:65 50%25@example.org L0\n1:105 a%2Bb@example.org L0\n");
    EXPECT_EQ(DescribeAll(CheckPage(page, Level::MailtoEscapes)),
              "1:20 abc@example.org L2\n1:65 50%@example.org L2\n1:105 a+b@example.org L2\n");
    // Text that is no mailto: URL keeps what the pattern reads there.
    const Page text = LoadOrFail("<p>%61%62@example.org</p>");
    EXPECT_EQ(DescribeAll(CheckPage(text, Level::Highest)), "1:4 %61%62@example.org L0\n");
}

// Each level finds what the levels below it find, at the same place and with the same first level
// (but for a mailto: URL's escaped local part, read decoded from level 2 on).
TEST(CheckPage, EveryLevelKeepsTheFindingsOfTheLevelsBelow)
{
    for (const std::string& name : ReadablePages())
    {
        const Page page = LoadOrFail(ReadFixture(name));
        std::map<std::uint32_t, std::string> below;
        for (const Level level : AllLevels())
        {
            std::map<std::uint32_t, std::string> found;
            for (const Finding& f : CheckPage(page, level))
            {
                EXPECT_LE(f.Level, level) << name;
                found[f.Offset] = Describe(f);
            }
            for (const auto& [offset, description] : below)
            {
                const auto same = found.find(offset);
                EXPECT_TRUE(same != found.end() && same->second == description)
                    << name << " level " << tarnwerk::cli::Number(level) << " lost or changed: " << description
                    << "; now: " << (same == found.end() ? "nothing" : same->second);
            }
            below = std::move(found);
        }
    }
}

// The desktop program's script keeps the address from every harvester that does not read
// JavaScript: the page with it finds nothing up to level 3 and the address at level 4, where the
// local part's literal begins (line 3 of the seven).
TEST(CheckPage, TheDesktopScriptHidesTheAddressUpToLevelThree)
{
    // clang-format off
    struct Row
    {
        const char* source;
        tarnwerk::EncodeRequest request;
    } rows[] = {
        {"plain address", {"kontakt@example.com", false, "", false, ""}},
        {"with subject and name", {"kontakt@example.com", true, "Re: \"Angebot\" & mehr", true, "Kontakt"}},
        {"the address itself as the link text", {"kontakt@example.com", false, "", true, "kontakt@example.com"}},
        {"an address in the subject", {"kontakt@example.com", true, "Anfrage von gast@example.org", false, ""}},
    };
    // clang-format on
    for (const auto& row : rows)
    {
        const tarnwerk::EncodeResult result = tarnwerk::Encode(row.request);
        std::string page = "<!DOCTYPE html>\n<p>Schreiben Sie uns:</p>\n";
        for (const std::string& line : result.JavaScriptLines)
            page += line + "\n";
        const Page loaded = LoadOrFail(page);
        EXPECT_EQ(DescribeAll(CheckPage(loaded, Level::TextContent)), "") << row.source;
        // Line 3 of the script is line 5 of the page: "   var prefix =\"" is 16 bytes.
        const std::string found = DescribeAll(CheckPage(loaded, Level::ScriptConstants));
        EXPECT_EQ(found.substr(0, found.find('\n') + 1), "5:17 kontakt@example.com L4 [script]\n") << row.source;
    }
}

// Inline handlers and javascript: URLs run as inline scripts do, their attribute's references
// decoded first: Doxygen's onclick joining "mai"+"lto:"+"leg"+"al"+... is found where "leg" begins.
TEST(CheckPage, HandlersAndJavascriptUrlsAreFoldedAsInlineScripts)
{
    const Page page = LoadOrFail(ReadFixture("address-in-inline-handler.html"));
    std::vector<std::string> atLevelFour;
    for (const Finding& f : CheckPage(page, Level::ScriptConstants))
    {
        if (f.Level == Level::ScriptConstants)
            atLevelFour.push_back(Describe(f));
    }
    EXPECT_EQ(atLevelFour, (std::vector<std::string>{"4:66 legal@example.com L4", "5:64 js@example.org L4"}));
    for (const Finding& f : CheckPage(page, Level::MailtoEscapes))
        EXPECT_NE(f.Address, "legal@example.com") << "below level 4";
}

// A JSON data block is read as the JSON kind reads a file: its strings' escapes decoded at level 1,
// so that the \u0040 protect writes there hides the address from level 0 only.
TEST(CheckPage, JsonDataBlocksAreReadAsJson)
{
    const std::string page = "<script type=\"application/ld+json\">{\"email\": \"anna\\u0040example.org\"}</script>"
                             "<script type=\"application/json\">{bad: x@example.org}</script>";
    EXPECT_EQ(DescribeAll(CheckPage(LoadOrFail(page), Level::RawSource)), "1:117 x@example.org L0 [script]\n");
    EXPECT_EQ(DescribeAll(CheckPage(LoadOrFail(page), Level::References)),
              "1:47 anna@example.org L1\n1:117 x@example.org L0 [script]\n");
}

} // namespace
