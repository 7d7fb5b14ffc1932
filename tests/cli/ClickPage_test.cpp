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
const std::string kLabel = "E\xE2\x80\x91Mail"; // its hyphen U+2011, where no line breaks

std::string Protected(const std::string& bytes, const ClickProtection& options = kOptions)
{
    const Page page = LoadOrFail(bytes);
    // The tree is built from page.Text(), but the edits go into page.Bytes. Bytes that no edit
    // covers therefore stay as they were, such as the \xFC of the Windows-1252 page further down.
    tarnwerk::cli::PageParse parse(page.Text());
    return ApplyEdits(page.Bytes, PlanClickProtection(page, parse, options).Edits);
}

// The href and stored form of a click link for url, as Click_test checks them; here what matters
// is where they go.
std::string Link(const std::string& url)
{
    // Fits pages protected with default link options; the test with its own label and fallback
    // builds its link from those options instead.
    return "href=" + ClickHrefReplacement(url, {}, Charset::Utf8);
}

// Stands for the address in the rows. The scheme is spelt out there:
// &#109;&#97;&#105;&#108;&#116;&#111; is "mailto", and its colon stays a plain character.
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
         kScript + "<a " + Link("mailto:info@example.org") + ">" + kLabel + "</a>"},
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
         "<p>Mail " + kScript + "<a " + Link("mailto:a.b+tag@mail.sub.example.co.uk") + ">" + kLabel + "</a> now</p>"},
        {"a page the default method protected: references count too",
         "<a href=\"&#109;&#97;&#105;&#108;&#116;&#111;:" + Refs("a@b.de") + "\">" + Refs("a@b.de") + "</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">" + kLabel + "</a>"},
        {"an address inside a link's other text",
         "<a href=\"mailto:a@b.de\">Mail <b>a@b.de</b> today</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">Mail <b>" + kLabel + "</b> today</a>"},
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
         head + "<script src=\"/d.js\" defer></script></head><body><a " + Link("mailto:a@b.de") + ">" + kLabel + "</a></body>"},
        {"an <a> left open across a <p> is cloned by the parser: its text after the <p> is still its own",
         "<a href=\"mailto:a@b.de\">x<p>a@b.de</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">x<p>" + kLabel + "</a>"},
        {"attribute values and JSON data blocks as the default method writes them: no link stands there",
         "<img alt=\"Foto: a@b.de\"><script type=\"application/ld+json\">{\"email\": \"j@b.de\"}</script>",
         "<img alt=\"Foto: " + Refs("a@b.de") + "\"><script type=\"application/ld+json\">{\"email\": \"j\\u0040b.de\"}</script>"},
        {"a tab in the scheme: the click link opens the URL without it, as the browser's parser reads it",
         "<a href=\"mail&#x09;to:t@b.de\">x</a>",
         kScript + "<a " + Link("mailto:t@b.de") + ">x</a>"},
        {"an address right after a named reference without its semicolon",
         "<p>&copya@b.de</p>",
         "<p>&copy" + kScript + "<a " + Link("mailto:a@b.de") + ">" + kLabel + "</a></p>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string once = Protected(row.page);
        EXPECT_EQ(once, row.expected) << row.source;
        EXPECT_EQ(Protected(once), once) << row.source << ": a second run changes nothing";
    }
}

std::string Click(const std::string& url, const std::string& name = "")
{
    return tarnwerk::cli::ClickLink(url, kLabel, {}, Charset::Utf8, name);
}

// Where a link would say something else than the page: in code, and where the characters around
// a match go on with the address.
TEST(ClickPage, WhereNoClickLinkStands)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
    } rows[] = {
        {"code, pre, kbd, samp and var: references, and no script",
         "<pre>git config user.email \"a@b.de\"</pre><p><code>#define FROM \"a@b.de\"</code> <kbd>a@b.de</kbd> "
         "<samp>a@b.de</samp> <var>a@b.de</var></p>",
         "<pre>git config user.email \"" + Refs("a@b.de") + "\"</pre><p><code>#define FROM \"" + Refs("a@b.de") +
             "\"</code> <kbd>" + Refs("a@b.de") + "</kbd> <samp>" + Refs("a@b.de") + "</samp> <var>" + Refs("a@b.de") + "</var></p>"},
        {"a mailto: link inside code: references for its href and its text",
         "<code><a href=\"mailto:a@b.de\">a@b.de</a></code>",
         "<code><a href=\"&#109;&#97;&#105;&#108;&#116;&#111;:" + Refs("a@b.de") + "\">" + Refs("a@b.de") + "</a></code>"},
        {"an apostrophe in the local part: the whole run as references",
         "<p>Mail o'brien@example.com now</p>", "<p>Mail " + Refs("o'brien@example.com") + " now</p>"},
        {"RFC 5322's other characters before the match",
         "<p>first!last@example.com, a/b@example.com</p>",
         "<p>" + Refs("first!last@example.com") + ", " + Refs("a/b@example.com") + "</p>"},
        {"an ampersand written as a reference",
         "<p>k&amp;r@example.com</p>", "<p>" + Refs("k&r@example.com") + "</p>"},
        {"letters after the top-level domain", "<p>a@example.de5 a@example.de-x</p>",
         "<p>" + Refs("a@example.de5") + " " + Refs("a@example.de-x") + "</p>"},
        {"quotes, brackets and a full stop around it make no run",
         "<p>'a@b.de' (c@d.de). \"e@f.de\"</p>",
         "<p>'" + kScript + Click("mailto:a@b.de", kLabel + " 1") + "' (" + Click("mailto:c@d.de", kLabel + " 2") +
             "). \"" + Click("mailto:e@f.de", kLabel + " 3") + "\"</p>"},
        {"the text of a mailto: link: the whole run is the label",
         "<a href=\"mailto:o'brien@example.com\">o'brien@example.com</a>",
         kScript + "<a " + Link("mailto:o'brien@example.com") + ">" + kLabel + "</a>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string once = Protected(row.page);
        EXPECT_EQ(once, row.expected) << row.source;
        EXPECT_EQ(Protected(once), once) << row.source << ": a second run changes nothing";
    }
    // On a Windows-1252 page the pattern takes no umlaut: "m\xFCller@" is no link to "ller@".
    const std::string page = "<meta charset=\"windows-1252\"><p>M\xFCller: m\xFCller@example.de</p>";
    EXPECT_EQ(Protected(page), "<meta charset=\"windows-1252\"><p>M\xFCller: " +
                                   tarnwerk::EncodeCharRefs("m\xFCller@example.de") + "</p>");
}

TEST(ClickPage, ContinuedAddressIsSaid)
{
    const Page page = LoadOrFail("<p>o'brien@example.com and k&amp;r@example.com</p>");
    tarnwerk::cli::PageParse parse(page.Text());
    const tarnwerk::cli::Protection protection = PlanClickProtection(page, parse, kOptions);
    ASSERT_EQ(protection.LeftAlone.size(), 2u);
    EXPECT_EQ(protection.LeftAlone[0].Text, "o'brien@example.com");
    EXPECT_EQ(protection.LeftAlone[0].Begin, 3u);
    EXPECT_EQ(protection.LeftAlone[1].Text, "k&r@example.com");
    for (const tarnwerk::cli::LeftAddress& left : protection.LeftAlone)
        EXPECT_EQ(left.Why, tarnwerk::cli::Place::ContinuedAddress);
}

// A link's start tag as the tokenizer reads it: the parser keeps the first of two attributes with
// one name, so a second href would stay readable, and a data-tarnwerk of the page's own would win.
TEST(ClickPage, AttributesTheParserDrops)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
    } rows[] = {
        {"a second href goes",
         "<a href=\"mailto:a@b.de\" href=\"mailto:c@d.de\">Mail</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">Mail</a>"},
        {"a second href in capitals, unquoted",
         "<a href='mailto:a@b.de' class=x HREF=mailto:c@d.de>Mail</a>",
         kScript + "<a " + Link("mailto:a@b.de") + " class=x>Mail</a>"},
        {"the page's own data-tarnwerk before the href goes",
         "<a data-tarnwerk=\"" + tarnwerk::cli::ClickStoredForm("mailto:c@d.de") + "\" href=\"mailto:a@b.de\">Mail</a>",
         kScript + "<a " + Link("mailto:a@b.de") + ">Mail</a>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string once = Protected(row.page);
        EXPECT_EQ(once, row.expected) << row.source;
        EXPECT_EQ(Protected(once), once) << row.source << ": a second run changes nothing";
    }
}

TEST(ClickPage, TheDecoderAsThePageLoadsIt)
{
    const std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>";
    const std::string body = "</head><body><p>a@b.de</p></body></html>";
    const std::string link = "<p>" + Click("mailto:a@b.de") + "</p>";
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
        std::string decoderUrl = "/d.js";
    } rows[] = {
        {"a decoder inside a template never runs",
         head + "<template><script src=\"/d.js\" defer></script></template>" + body,
         head + "<template><script src=\"/d.js\" defer></script></template>" + kScript + "</head><body>" + link + "</body></html>"},
        {"a decoder with nomodule does not run where modules do",
         head + "<script src=\"/d.js\" nomodule></script>" + body,
         head + "<script src=\"/d.js\" nomodule></script>" + kScript + "</head><body>" + link + "</body></html>"},
        {"nor one of a type that is no script",
         head + "<script src=\"/d.js\" type=\"text/plain\"></script>" + body,
         head + "<script src=\"/d.js\" type=\"text/plain\"></script>" + kScript + "</head><body>" + link + "</body></html>"},
        {"a decoder on another origin with its integrity",
         head + body,
         head + "<script src=\"https://cdn.example.net/d.js\" integrity=\"" + std::string(tarnwerk::cli::ClickDecoderIntegrity()) +
             "\" crossorigin=\"anonymous\" defer></script></head><body>" + link + "</body></html>",
         "https://cdn.example.net/d.js"},
        {"under <base href> the decoder stands before the base, and the link has no href",
         head + "<base href=\"https://cdn.example.net/\">" + body,
         head + kScript + "<base href=\"https://cdn.example.net/\"></head><body><p>" +
             tarnwerk::cli::ClickLink("mailto:a@b.de", kLabel, {}, Charset::Utf8, "", true) + "</p></body></html>"},
        {"under <base href> a mailto: link loses its href for the stored form",
         head + "<base href=\"/docs/\"></head><body><a class=m href=\"mailto:a@b.de\">Mail</a></body></html>",
         head + kScript + "<base href=\"/docs/\"></head><body><a class=m " +
             tarnwerk::cli::ClickAttributesWithoutHref("mailto:a@b.de") + ">Mail</a></body></html>"},
        {"under <base href> a decoder that stands after it loads from the base's origin",
         head + "<base href=\"https://cdn.example.net/\"><script src=\"/d.js\" defer></script>" + body,
         head + kScript + "<base href=\"https://cdn.example.net/\"><script src=\"/d.js\" defer></script></head><body><p>" +
             tarnwerk::cli::ClickLink("mailto:a@b.de", kLabel, {}, Charset::Utf8, "", true) + "</p></body></html>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const ClickProtection options{row.decoderUrl, {}};
        const std::string once = Protected(row.page, options);
        EXPECT_EQ(once, row.expected) << row.source;
        EXPECT_EQ(Protected(once, options), once) << row.source << ": a second run changes nothing";
    }
    // With a fallback the link keeps it, base or not: a contact page is the site's to name.
    const ClickProtection withFallback{"/d.js", {std::nullopt, "/kontakt"}};
    EXPECT_NE(Protected(head + "<base href=\"/docs/\">" + body, withFallback).find("href=\"/kontakt\" data-tarnwerk="),
              std::string::npos);
}

// Several click links to different addresses: each a name that tells them apart.
TEST(ClickPage, NamesThatTellLinksApart)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::vector<std::string> names; // in the order of the page; "" for none
    } rows[] = {
        {"one address, twice: no names", "<p>a@b.de</p><p>a@b.de</p>", {"", ""}},
        {"the words before each in its sentence",
         "<p>Presse: presse@example.org. Vertrieb: sales@example.org</p>",
         {kLabel + ": Presse", kLabel + ": Vertrieb"}},
        {"the words after it where none stand before",
         "<p>presse@example.org (Presse)</p><p>sales@example.org for sales</p>",
         {kLabel + ": Presse", kLabel + ": for sales"}},
        {"a table row's header",
         "<table><tr><th>Presse</th><td>presse@example.org</td></tr><tr><th scope=row>Vertrieb</th><td><p>Mail: sales@example.org</p></td></tr></table>",
         {kLabel + ": Presse", kLabel + ": Vertrieb"}},
        {"a definition term",
         "<dl><dt>Presse</dt><dd>presse@example.org</dd><dt>Vertrieb</dt><dd>sales@example.org</dd></dl>",
         {kLabel + ": Presse", kLabel + ": Vertrieb"}},
        {"list items, mailto: links among them",
         "<ul><li>Presse – <a href=\"mailto:presse@example.org\">presse@example.org</a></li><li>Vertrieb: sales@example.org</li></ul>",
         {kLabel + ": Presse", kLabel + ": Vertrieb"}},
        {"no words around: numbers", "<p>a@b.de</p><p>c@d.de</p><p>a@b.de</p>",
         {kLabel + " 1", kLabel + " 2", kLabel + " 1"}},
        {"the same words for two addresses: numbers", "<p>Mail: a@b.de</p><p>Mail: c@d.de</p>",
         {kLabel + " 1", kLabel + " 2"}},
        {"a link with a text or a name of its own keeps it and counts not",
         "<p>Presse: presse@example.org</p><a href=\"mailto:x@y.de\">Schreiben</a><a aria-label=\"Z\" href=\"mailto:z@y.de\">z@y.de</a>",
         {"", "", ""}},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string once = Protected("<meta charset=\"utf-8\">" + row.page);
        std::vector<std::string> names;
        for (std::size_t at = once.find("data-tarnwerk="); at != std::string::npos;
             at = once.find("data-tarnwerk=", at + 1))
        {
            const std::size_t end = once.find('>', at);
            const std::size_t name = once.find("aria-label=\"", at);
            names.push_back(name < end ? once.substr(name + 12, once.find('"', name + 12) - name - 12) : "");
        }
        EXPECT_EQ(names, row.names) << row.source << ": " << once;
        EXPECT_EQ(Protected(once), once) << row.source << ": a second run changes nothing";
    }
}

// An address that inline tags split: one click link of the whole where the tags between its pieces
// are whole inline elements, else each piece as references.
TEST(ClickPage, AddressesSplitByTags)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string page;
        std::string expected;
    } rows[] = {
        {"docutils' cloaking in text: one link of the whole",
         "<p>rita<span>&#46;</span>rest<span>&#64;</span>example<span>&#46;</span>org</p>",
         "<p>" + kScript + Click("mailto:rita.rest@example.org") + "</p>"},
        {"docutils' cloaking in its mailto: link: the label for all of the link's text",
         "<a href=\"mailto:rita&#46;rest&#37;&#52;&#48;example&#46;org\">rita<span>&#46;</span>rest<span>&#64;</span>example<span>&#46;</span>org</a>",
         kScript + "<a " + Link("mailto:rita.rest%40example.org") + ">" + kLabel + "</a>"},
        {"pieces that end and begin elements: references, piece by piece",
         "<p><b>kontakt</b>@<b>example.com</b></p>",
         "<p><b>" + Refs("kontakt") + "</b>" + Refs("@") + "<b>" + Refs("example.com") + "</b></p>"},
        {"in a mailto: link's text, pieces that end and begin elements: the label in the first, the others empty",
         "<a href=\"mailto:kontakt@example.com\"><b>kontakt</b>@<i>example.com</i></a>",
         kScript + "<a " + Link("mailto:kontakt@example.com") + "><b>" + kLabel + "</b><i></i></a>"},
        {"inside a link that is no mailto: link (Doxygen's decoy): references",
         "<p><a href=\"#\">joe<span class=\"obfuscator\">.nosp@m.</span>@example.com</a></p>",
         "<p><a href=\"#\">joe<span class=\"obfuscator\">.nosp@" + Refs("m.") + "</span>" + Refs("@example.com") + "</a></p>"},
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
    // The label is "Grüße" in UTF-8. Its literal is broken before the "e" because a hex escape
    // takes in all hex digits that follow, and \x9Fe would be read as one number.
    const ClickProtection options{"/js/decode.js?v=1&x",
                                  {"Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "/kontakt?a=1&b=2"}};
    // The "&" of the script's address is written as &amp; inside the attribute, where the browser
    // reads it back as "&".
    const std::string script = "<script src=\"/js/decode.js?v=1&amp;x\" defer></script>";
    const std::string link = "<a href=" + ClickHrefReplacement("mailto:a@b.de", options.Link, Charset::Utf8);
    EXPECT_EQ(Protected("<p>a@b.de</p>", options), "<p>" + script + link +
                                                       ">Gr\xC3\xBC\xC3\x9F"
                                                       "e</a></p>");
    // On a Windows-1252 page the label's umlauts are references; the bytes around stay the page's.
    const std::string page = "<meta charset=\"windows-1252\"><p>M\xFCller: <a href=\"mailto:a@b.de\">a@b.de</a></p>";
    // 252 and 223 are the code points of ü and ß, so the label does not depend on the page's
    // charset. The \xFC of "Müller" is the page's own byte and comes through unchanged.
    EXPECT_EQ(Protected(page, options),
              "<meta charset=\"windows-1252\"><p>M\xFCller: " + script + link + ">Gr&#252;&#223;e</a></p>");
}

// Over every fixture page: a second run changes nothing, and level 0 finds only what protect leaves
// alone on purpose.
TEST(ClickPage, Fixtures)
{
    // Counted over all pages, to show at the end that links were really made: pages left untouched
    // would pass the comparison of the two runs as well.
    std::size_t links = 0;
    for (const std::string& name : tarnwerk::test::ReadablePages())
    {
        const std::string once = Protected(tarnwerk::test::ReadFixture(name));
        EXPECT_EQ(Protected(once), once) << name;
        // The attribute's name stands for one click link; starting again one character further on
        // finds the next.
        for (std::size_t at = once.find("data-tarnwerk="); at != std::string::npos;
             at = once.find("data-tarnwerk=", at + 1))
            ++links;
        const Page page = LoadOrFail(once);
        // A null reason means the address lies where protection should have reached it. Findings
        // in scripts or comments, for example, have a reason and are accepted.
        for (const tarnwerk::cli::Finding& finding : tarnwerk::cli::CheckPage(page, tarnwerk::cli::Level::RawSource))
            EXPECT_NE(tarnwerk::cli::LeftAloneReason(finding.Where), nullptr)
                << name << ": " << finding.Address << " at " << finding.Position.Line << ":" << finding.Position.Column;
    }
    EXPECT_GT(links, 10u);
}

} // namespace
