#include "CliTestKit.h"
#include "cli/kinds/HtmlPage.h"
#include "cli/protect/ClickPage.h"
#include "encoder/Encoder.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using tarnwerk::cli::ApplyEdits;
using tarnwerk::cli::Charset;
using tarnwerk::cli::ClickHrefReplacement;
using tarnwerk::cli::ClickProtection;
using tarnwerk::cli::Page;
using tarnwerk::cli::PlanClickProtection;
using tarnwerk::test::LoadOrFail;

const ClickProtection kOptions{"/d.js", {}};
const std::string kScript = "<script src=\"/d.js\" defer></script>";

std::string Protected(const std::string& bytes, const ClickProtection& options = kOptions)
{
    const Page page = LoadOrFail(bytes);
    tarnwerk::cli::PageParse parse(page.Text());
    return ApplyEdits(page.Bytes, PlanClickProtection(page, parse, options).Edits);
}

// The href and stored form of a click link for url, as Click_test checks them; here what matters
// is where they go.
std::string Link(const std::string& url)
{
    return "href=" + ClickHrefReplacement(url, {}, Charset::Utf8);
}

std::string Refs(const std::string& text)
{
    return tarnwerk::EncodeCharRefs(text);
}

TEST(ClickPage, Rewrites)
{
    const std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>";
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
    } rows[] = {
        {"the address as the link text: the label; no head of its own: the script before the link",
         "<a href=\"mailto:info@example.org\">info@example.org</a>",
         kScript + "<a " + Link("mailto:info@example.org") + ">E-Mail</a>"},
        {"a link text of its own and other attributes stay; the script at the end of the head",
         head + "</head><body><a class=x href='mailto:a@b.de?subject=Hallo%20Welt' id=y>Schreiben</a></body></html>",
         head + kScript + "</head><body><a class=x " + Link("mailto:a@b.de?subject=Hallo%20Welt") + " id=y>Schreiben</a></body></html>"},
        {"an unquoted href",
         "<p><a href=mailto:a@b.de>x</a></p>",
         "<p>" + kScript + "<a " + Link("mailto:a@b.de") + ">x</a></p>"},
        {"the query as the browser reads it: &amp; is &",
         "<a href=\"mailto:i@x.org?subject=a%20b&amp;body=c\">Mail</a>",
         kScript + "<a " + Link("mailto:i@x.org?subject=a%20b&body=c") + ">Mail</a>"},
        {"an address in text becomes a whole click link",
         "<p>Mail a.b+tag@mail.sub.example.co.uk now</p>",
         "<p>Mail " + kScript + "<a " + Link("mailto:a.b+tag@mail.sub.example.co.uk") + ">E-Mail</a> now</p>"},
        {"a page the default method protected: references count too",
         "<a href=\"&#109;&#97;&#105;&#108;&#116;&#111;:" + Refs("a@b.de") + "\">" + Refs("a@b.de") + "</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">E-Mail</a>"},
        {"an address inside a link's other text",
         "<a href=\"mailto:a@b.de\">Mail <b>a@b.de</b> today</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">Mail <b>E-Mail</b> today</a>"},
        {"where no link can stand: references, and no script",
         "<title>a@b.de</title><body><a href=\"/kontakt\">a@b.de</a><button>a@b.de</button>"
                "<select><option>a@b.de</select><svg><text>a@b.de</text></svg></body>",
         "<title>" + Refs("a@b.de") + "</title><body><a href=\"/kontakt\">" + Refs("a@b.de") + "</a><button>" + Refs("a@b.de") +
             "</button><select><option>" + Refs("a@b.de") + "</select><svg><text>" + Refs("a@b.de") + "</text></svg></body>"},
        {"a mailto: href on an element that is no link: references",
         "<map><area href=\"mailto:a@b.de\" alt=\"Mail\"></map>",
         "<map><area href=\"&#109;&#97;&#105;&#108;&#116;&#111;:" + Refs("a@b.de") + "\" alt=\"Mail\"></map>"},
        {"scripts, styles, text areas, comments and email_off regions stay, and no script comes",
         "<script>x='a@b.de'</script><style>/*a@b.de*/</style><textarea>a@b.de</textarea><!-- a@b.de -->"
         "<!--email_off--><a href=\"mailto:c@d.de\">c@d.de</a><!--/email_off-->",
         "<script>x='a@b.de'</script><style>/*a@b.de*/</style><textarea>a@b.de</textarea><!-- a@b.de -->"
         "<!--email_off--><a href=\"mailto:c@d.de\">c@d.de</a><!--/email_off-->"},
        {"a page that loads the decoder already gets no second script",
         head + "<script src=\"/d.js\" defer></script></head><body>a@b.de</body>",
         head + "<script src=\"/d.js\" defer></script></head><body><a " + Link("mailto:a@b.de") + ">E-Mail</a></body>"},
        {"an <a> left open across a <p> is cloned by the parser: its text after the <p> is still its own",
         "<a href=\"mailto:a@b.de\">x<p>a@b.de</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">x<p>E-Mail</a>"},
        {"an address right after a named reference without its semicolon",
         "<p>&copya@b.de</p>",
         "<p>&copy" + kScript + "<a " + Link("mailto:a@b.de") + ">E-Mail</a></p>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string once = Protected(row.page);
        EXPECT_EQ(once, row.expected) << row.source;
        EXPECT_EQ(Protected(once), once) << row.source << ": a second run changes nothing";
    }
}

TEST(ClickPage, LabelAndFallbackForThePage)
{
    const ClickProtection options{"/js/decode.js?v=1&x",
                                  {"Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "/kontakt?a=1&b=2"}};
    const std::string script = "<script src=\"/js/decode.js?v=1&amp;x\" defer></script>";
    const std::string link = "<a href=" + ClickHrefReplacement("mailto:a@b.de", options.Link, Charset::Utf8);
    EXPECT_EQ(Protected("<p>a@b.de</p>", options), "<p>" + script + link +
                                                       ">Gr\xC3\xBC\xC3\x9F"
                                                       "e</a></p>");
    // On a Windows-1252 page the label's umlauts are references; the bytes around stay the page's.
    const std::string page = "<meta charset=\"windows-1252\"><p>M\xFCller: <a href=\"mailto:a@b.de\">a@b.de</a></p>";
    EXPECT_EQ(Protected(page, options),
              "<meta charset=\"windows-1252\"><p>M\xFCller: " + script + link + ">Gr&#252;&#223;e</a></p>");
}

// Over every fixture page: a second run changes nothing, and level 0 finds only what protect leaves
// alone on purpose.
TEST(ClickPage, Fixtures)
{
    std::size_t links = 0;
    for (const std::string& name : tarnwerk::test::ReadablePages())
    {
        const std::string once = Protected(tarnwerk::test::ReadFixture(name));
        EXPECT_EQ(Protected(once), once) << name;
        for (std::size_t at = once.find("data-tarnwerk="); at != std::string::npos;
             at = once.find("data-tarnwerk=", at + 1))
            ++links;
        const Page page = LoadOrFail(once);
        for (const tarnwerk::cli::Finding& finding : tarnwerk::cli::CheckPage(page, tarnwerk::cli::Level::RawSource))
            EXPECT_NE(tarnwerk::cli::LeftAloneReason(finding.Where), nullptr)
                << name << ": " << finding.Address << " at " << finding.Position.Line << ":" << finding.Position.Column;
    }
    EXPECT_GT(links, 10u);
}

} // namespace
