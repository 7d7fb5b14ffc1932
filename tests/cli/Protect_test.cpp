#include "CliTestKit.h"
#include "cli/kinds/HtmlPage.h"
#include "cli/protect/Protect.h"
#include "encoder/Encoder.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{

using tarnwerk::cli::ApplyEdits;
using tarnwerk::cli::Charset;
using tarnwerk::cli::CheckPage;
using tarnwerk::cli::Finding;
using tarnwerk::cli::LeftAloneReason;
using tarnwerk::cli::Level;
using tarnwerk::cli::Page;
using tarnwerk::cli::PageReferences;
using tarnwerk::cli::PlanProtection;
using tarnwerk::test::AllLevels;
using tarnwerk::test::LoadOrFail;
using tarnwerk::test::PagesTheTreeJudges;
using tarnwerk::test::ReadFixture;
using tarnwerk::test::TreeOf;

std::string Protected(const std::string& bytes)
{
    const Page page = LoadOrFail(bytes);
    return ApplyEdits(page.Bytes, PlanProtection(page).Edits);
}

// The references of text as the engine writes them (one per byte): what the Mailto page holds.
std::string Refs(const std::string& text)
{
    return tarnwerk::EncodeCharRefs(text);
}

const std::string kScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";

TEST(Protect, Rewrites)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
    } rows[] = {
        {"address in text",
         "<p>Mail a@b.de now</p>",
         "<p>Mail " + Refs("a@b.de") + " now</p>"},
        {"href as the Mailto page writes it, link text as references",
         "<a href=\"mailto:kontakt@example.com\">kontakt@example.com</a>",
         "<a href=\"" + kScheme + Refs("kontakt@example.com") + "\">" + Refs("kontakt@example.com") + "</a>"},
        {"the desktop program's complete link for the same address is what protect writes",
         tarnwerk::Encode({"kontakt@example.com", true, "Hallo Welt", false, ""}).LinkPlain,
         tarnwerk::Encode({"kontakt@example.com", true, "Hallo Welt", false, ""}).LinkText},
        {"query kept as the browser reads it: &amp; becomes the reference of &",
         "<a href='mailto:i@x.org?subject=a%20b&amp;body=c'>Mail</a>",
         "<a href='" + kScheme + Refs("i@x.org?subject=a%20b&body=c") + "'>Mail</a>"},
        {"scheme letters keep their case, an unquoted value gets double quotes",
         "<a href=MAILTO:i@x.org>x</a>",
         "<a href=\"&#77;&#65;&#73;&#76;&#84;&#79;:" + Refs("i@x.org") + "\">x</a>"},
        {"an <a> left open across a <p> is cloned by the parser: its href is still written once",
         "<a href=\"mailto:a@b.de\"><p>x</a>",
         "<a href=\"" + kScheme + Refs("a@b.de") + "\"><p>x</a>"},
        {"an address in any other attribute value as references, the rest of the value kept",
         "<a href=\"https://x.org/?to=a@b.de\" title=\"Mail: a@b.de!\">x</a>",
         "<a href=\"https://x.org/?to=" + Refs("a@b.de") + "\" title=\"Mail: " + Refs("a@b.de") + "!\">x</a>"},
        {"meta content (pandoc's author), alt, aria-label",
         "<meta name=\"author\" content=\"Anna <anna@x.org>\"><img alt='Foto von f@x.org' aria-label=\"f@x.org\">",
         "<meta name=\"author\" content=\"Anna <" + Refs("anna@x.org") + ">\"><img alt='Foto von " + Refs("f@x.org") +
             "' aria-label=\"" + Refs("f@x.org") + "\">"},
        {"an unquoted attribute value gets double quotes, its other characters as the browser reads them",
         "<img alt=a@b.de&amp;c@d.de>",
         "<img alt=\"" + Refs("a@b.de") + "&amp;" + Refs("c@d.de") + "\">"},
        {"an address running into a reference in an attribute: the reference as the browser reads it",
         "<img alt=\"&amp.x@b.de\">", "<img alt=\"" + Refs("&.x@b.de") + "\">"},
        {"an inline handler's address as references: the handler reads the decoded value",
         "<a href=\"#\" onclick=\"location.href='mailto:h@b.de'\">x</a>",
         "<a href=\"#\" onclick=\"location.href='mailto:" + Refs("h@b.de") + "'\">x</a>"},
        {"a tab inside the scheme (the URL parser drops it): a mailto: link",
         "<a href=\"mail&#x09;to:t@b.de\">x</a>", "<a href=\"" + kScheme.substr(0, 23) + "&#9;" + kScheme.substr(23) +
             Refs("t@b.de") + "\">x</a>"},
        {"an SVG 2 link and an xlink:href: mailto: links",
         "<svg><a href=\"mailto:s@b.de\"><text>s</text></a><a xlink:href=\"mailto:x@b.de\"><text>x</text></a></svg>",
         "<svg><a href=\"" + kScheme + Refs("s@b.de") + "\"><text>s</text></a><a xlink:href=\"" + kScheme +
             Refs("x@b.de") + "\"><text>x</text></a></svg>"},
        {"a JSON data block: the @ as \\u0040, the value the same",
         "<script type=\"application/ld+json\">{\"email\": \"j@b.de\"}</script>",
         "<script type=\"application/ld+json\">{\"email\": \"j\\u0040b.de\"}</script>"},
        {"a data block that is not JSON stays, as a script does",
         "<script type=\"application/json\">{email: j@b.de}</script>",
         "<script type=\"application/json\">{email: j@b.de}</script>"},
        {"script, style, textarea and comment stay",
         "<script>x='a@b.de'</script><style>/*a@b.de*/</style><textarea>a@b.de</textarea><!-- a@b.de -->",
         "<script>x='a@b.de'</script><style>/*a@b.de*/</style><textarea>a@b.de</textarea><!-- a@b.de -->"},
        {"email_off region stays, text around it changes",
         "a@b.de<!--email_off-->c@d.de <a href=mailto:c@d.de>c</a><!--/email_off-->e@f.de",
         Refs("a@b.de") + "<!--email_off-->c@d.de <a href=mailto:c@d.de>c</a><!--/email_off-->" + Refs("e@f.de")},
        {"UTF-8 page: one reference per code point",
         "<p>j\xC3\xBCrgen@b\xC3\xBC" "cher.de</p>",
         "<p>&#106;&#252;&#114;&#103;&#101;&#110;&#64;&#98;&#252;&#99;&#104;&#101;&#114;&#46;&#100;&#101;</p>"},
        {"Windows-1252 page: bytes around kept, href query bytes as the desktop program writes them",
         "<meta charset=windows-1252><p>\xE4 a@b.de \x80</p><a href=\"mailto:a@b.de?subject=\xE4\x80\">x</a>",
         "<meta charset=windows-1252><p>\xE4 " + Refs("a@b.de") + " \x80</p><a href=\"" + kScheme +
             Refs("a@b.de?subject=\xE4\x80") + "\">x</a>"},
        {"Windows-1252 only by the fallback: its bytes above 127 stay bytes, so the page is read the same way again",
         "<p>\xE4</p><a href=\"mailto:a@b.de?subject=\xFC\">x</a>",
         "<p>\xE4</p><a href=\"" + kScheme + Refs("a@b.de?subject=") + "\xFC\">x</a>"},
        {"an address that begins inside a reference: the edit writes what the browser shows there",
         "<p>&copya@b.de &#64x@y.de &a@b.de</p>",
         "<p>&#169;" + Refs("a@b.de") + " " + Refs("@x@y.de") + " " + Refs("&a@b.de") + "</p>"},
        {"already protected: nothing changes",
         "<a href=\"" + kScheme + Refs("a@b.de") + "\">" + Refs("a@b.de") + "</a>",
         "<a href=\"" + kScheme + Refs("a@b.de") + "\">" + Refs("a@b.de") + "</a>"},
        {"references written another way are rewritten in the one form",
         "<a href=\"&#x6D;ailto:a&#x40;b.de\">x</a>",
         "<a href=\"" + kScheme + Refs("a@b.de") + "\">x</a>"},
        {"CR LF and bytes after the last change are kept",
         "<p>a@b.de</p>\r\n<p>\xC3\xA4</p>\r\n",
         "<p>" + Refs("a@b.de") + "</p>\r\n<p>\xC3\xA4</p>\r\n"},
        {"byte order mark kept",
         "\xEF\xBB\xBFx@y.de",
         "\xEF\xBB\xBF" + Refs("x@y.de")},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(Protected(row.page), row.expected) << row.source;
}

// An address that inline tags split: each text piece of it as references, what the page wrote as
// references already kept as it is.
TEST(Protect, AddressesSplitByTags)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
    } rows[] = {
        {"an \"@\" in a span of its own",
         "<p>kontakt<span>@</span>example.com</p>",
         "<p>" + Refs("kontakt") + "<span>" + Refs("@") + "</span>" + Refs("example.com") + "</p>"},
        {"docutils' cloaking: every dot and the \"@\" as a reference in a span",
         "<p>rita<span>&#46;</span>rest<span>&#64;</span>example<span>&#46;</span>org</p>",
         "<p>" + Refs("rita") + "<span>&#46;</span>" + Refs("rest") + "<span>&#64;</span>" + Refs("example") +
             "<span>&#46;</span>" + Refs("org") + "</p>"},
        {"the \"@\" as a hexadecimal reference with a leading zero", "<p>kontakt<span>&#x040;</span>example.com</p>",
         "<p>" + Refs("kontakt") + "<span>&#x040;</span>" + Refs("example.com") + "</p>"},
        {"the \"@\" as a decimal reference with leading zeros", "<p>a<i>&#00064;</i>b.de</p>",
         "<p>" + Refs("a") + "<i>&#00064;</i>" + Refs("b.de") + "</p>"},
        {"pieces in elements of their own", "<p><b>kontakt</b>@<b>example.com</b>.</p>",
         "<p><b>" + Refs("kontakt") + "</b>" + Refs("@") + "<b>" + Refs("example.com") + "</b>.</p>"},
        {"a text extractor does not join blocks", "<p>kontakt</p><p>@example.com</p>",
         "<p>kontakt</p><p>@example.com</p>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string once = Protected(row.page);
        EXPECT_EQ(once, row.expected) << row.source;
        EXPECT_EQ(Protected(once), once) << row.source << ": a second run changes nothing";
    }
}

TEST(PageReferences, CharactersNoReferenceWritesStayAsTheyAre)
{
    // U+0080 as "&#128;" would read as the euro sign; U+0081 has no Windows-1252 character and
    // "&#129;" reads as U+0081.
    EXPECT_EQ(PageReferences(std::string("a\xC2\x80") + "b", Charset::Utf8), "&#97;\xC2\x80&#98;");
    EXPECT_EQ(PageReferences("\xC2\x81", Charset::Utf8), "&#129;");
    // Windows-1252: the euro sign is byte 128 as the desktop program writes it; l-stroke has no byte.
    EXPECT_EQ(PageReferences("\xE2\x82\xAC\xC5\x82", Charset::Windows1252), "&#128;&#322;");
}

// What makes protect safe to run over a site: the parser reads the same document from the
// protected page, in the same charset; a second run changes nothing; level 0 then finds only what
// protect leaves alone on purpose. Every property that fails is named, with the protected page.
::testing::AssertionResult ProtectsSafely(const Page& original)
{
    const std::string bytes = ApplyEdits(original.Bytes, PlanProtection(original).Edits);
    const Page once = LoadOrFail(bytes);
    std::string failures;
    if (once.PageCharset != original.PageCharset)
        failures += "the protected page is read in another charset\n";
    if (TreeOf(once) != TreeOf(original))
        failures += "the protected page's document differs:\n" + TreeOf(original) + "now:\n" + TreeOf(once);
    if (!PlanProtection(once).Edits.empty())
        failures += "a second run would change it\n";
    for (const Finding& f : CheckPage(once, Level::RawSource))
    {
        if (LeftAloneReason(f.Where) == nullptr)
            failures += f.Address + " still visible at " + std::to_string(f.Position.Line) + ":" +
                        std::to_string(f.Position.Column) + "\n";
    }
    if (failures.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures << "protected: " << bytes;
}

TEST(Protect, FixturesKeepTheirDocumentAndShowNoAddressAtLevelZero)
{
    for (const std::string& name : PagesTheTreeJudges())
        EXPECT_TRUE(ProtectsSafely(LoadOrFail(ReadFixture(name)))) << name;
}

// Pages put together at random from the pieces that matter (tags, quotes, references, addresses,
// scripts, comments, email_off marks, broken markup) keep their document and show no address at
// level 0 once protected, and a second run changes nothing; check reads them at every level.
TEST(Protect, RandomPagesKeepTheirDocument)
{
    // clang-format off
    const char* const pieces[] = {
        "<p>", "</p>", "<a href=\"mailto:", "\">", "<a href=mailto:", "<a href='MailTo:", "'>", "</a>",
        "a@b.de", "x.y@example.org", "j\xC3\xBC@b\xC3\xBC.de", "?subject=Hi%20there&amp;body=x", "&#64;", "&amp;",
        "&copy", "&#x6D;", "<!--", "-->", "<!--email_off-->", "<!--/email_off-->", "<script>", "</script>",
        "var s='a'+'@b.de';", "<style>", "</style>", "<textarea>", "</textarea>", "<title>", "</title>", "<table>",
        "<tr><td>", "<b>", "</i>", "<span hidden>", "</span>", "\"", "'", " ", "\n", "\r\n", "<", ">", "=", "\xC2\x80",
        "<noscript>", "</noscript>", "<svg><a href=\"mailto:a@b.de\">", "</svg>", "<![CDATA[a@b.de]]>", "\xFF",
        "<select>", "</select>", "<option>", "<xmp>", "</xmp>", "<button>"};
    // clang-format on
    std::mt19937 random(1222);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> length(1, 60);
    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes = round % 5 == 0 ? "<meta charset=windows-1252>" : "";
        for (int n = length(random); n > 0; --n)
            bytes += pieces[pick(random)];
        // The parser this test compares with misreads a comment left open at the end of a page
        // whose earlier bytes changed length (browsers do not); close it.
        bytes += "-->";
        const Page original = LoadOrFail(bytes);
        for (const Level level : AllLevels())
            CheckPage(original, level);
        ASSERT_TRUE(ProtectsSafely(original)) << "page: " << bytes;
    }
}

} // namespace
