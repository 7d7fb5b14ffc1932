#include "CliTestKit.h"
#include "cli/kinds/HtmlPage.h"
#include "cli/levels/Addresses.h"
#include "cli/protect/Click.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>

namespace
{

using tarnwerk::cli::Charset;
using tarnwerk::cli::CheckClickOptions;
using tarnwerk::cli::ClickLinkOptions;
using tarnwerk::cli::ClickStoredForm;

// The default label: its hyphen is U+2011, where a line does not break.
const std::string kLabel = "E\xE2\x80\x91Mail";

// The tests' own reading of a stored form, as the decoder reads it: the key's four bytes, then the
// URL's bytes XORed with the key repeated.
std::string Reveal(const std::string& stored)
{
    const auto byteAt = [&](std::size_t i) {
        return static_cast<unsigned>(std::stoul(stored.substr(2 * i, 2), nullptr, 16));
    };
    std::string url = "mailto:";
    for (std::size_t i = 4; 2 * i < stored.size(); ++i)
        url.push_back(static_cast<char>(byteAt(i) ^ byteAt((i - 4) % 4)));
    return url;
}

TEST(Click, StoredFormGivesTheUrlBack)
{
    // clang-format off
    const char* const urls[] = {
        "mailto:info@example.org",
        "mailto:info@example.org?subject=Hallo%20Welt",
        "mailto:a.b+tag@mail.sub.example.co.uk",
        "mailto:j\xC3\xBCrgen@b\xC3\xBC" "cher.de?subject=\"Gr\xC3\xBC\xC3\x9F" "e\"%20&%20mehr",
        "mailto:x@y.de?subject=\xF0\x9F\x93\xA7",  // four bytes of UTF-8
        "mailto:",                                 // nothing after the scheme
    };
    // clang-format on
    for (const std::string url : urls)
    {
        const std::string stored = ClickStoredForm(url);
        EXPECT_TRUE(std::regex_match(stored, std::regex("([0-9a-f]{2})*"))) << stored;
        EXPECT_EQ(stored.size(), 2 * (4 + url.size() - 7)) << url;
        EXPECT_EQ(Reveal(stored), url);
        EXPECT_EQ(ClickStoredForm(url), stored) << "the same URL gives the same bytes";
    }
    // Where the scheme is written in capitals in a page, the decoder still writes "mailto:".
    EXPECT_EQ(ClickStoredForm("MAILTO:info@example.org"), ClickStoredForm("mailto:info@example.org"));
}

TEST(Click, StoredFormIsStable)
{
    // FNV-1a of the URL after the scheme, worked out by a few lines of Python: a page protected
    // today gives the same bytes when a later version protects it again.
    EXPECT_EQ(ClickStoredForm("mailto:info@example.org?subject=Hallo%20Welt"),
              "18b3c91a71ddaf7558d6b17b75c3a57f36dcbb7d27c0bc7872d6aa6e25fba87674dcec2828e4ac766c");
}

// A key byte of zero would leave a quarter of the URL as it is; and two addresses that begin
// alike must not give stored forms that begin alike, or a pattern could be made of them.
TEST(Click, NoByteOfTheUrlStaysAsItIs)
{
    std::set<std::string> keys;
    for (int i = 0; i < 20000; ++i)
    {
        const std::string url = "mailto:user" + std::to_string(i) + "@example.com";
        const std::string stored = ClickStoredForm(url);
        for (std::size_t k = 0; k + 7 < url.size(); ++k)
            ASSERT_NE(std::stoul(stored.substr(8 + 2 * k, 2), nullptr, 16), static_cast<unsigned char>(url[7 + k]))
                << url << " byte " << k;
        keys.insert(stored.substr(0, 8));
    }
    EXPECT_GT(keys.size(), 19900u) << "keys differ from address to address";
}

TEST(Click, Options)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::optional<std::string> label;
        std::optional<std::string> fallback;
        std::string error; // empty: accepted
    } rows[] = {
        {"neither given", std::nullopt, std::nullopt, ""},
        {"a label and a contact page", "Schreiben Sie uns", "https://example.org/kontakt", ""},
        {"a label with an umlaut", "Mail an J\xC3\xBCrgen", std::nullopt, ""},
        {"an address as the label", "info@example.org", std::nullopt, "--label: holds an address, which the click link keeps out of the page"},
        {"an address inside the label", "Mail info@example.org", std::nullopt, "--label: holds an address, which the click link keeps out of the page"},
        {"an empty label", "", std::nullopt, "--label: empty; a link needs a text that names it"},
        {"a label that is not UTF-8", "M\xFC", std::nullopt, "--label: not valid UTF-8"},
        {"a mailto: fallback", std::nullopt, "mailto:info@example.org",
         "--fallback: holds an address, which the click link keeps out of the page"},
        {"an address in the fallback's query", std::nullopt, "/kontakt?an=info@example.org",
         "--fallback: holds an address, which the click link keeps out of the page"},
        {"an empty fallback", std::nullopt, "", "--fallback: empty; give the URL of a contact page"},
        {"an address behind %-escapes in the fallback", std::nullopt, "mailto:info%40example.org",
         "--fallback: holds an address, which the click link keeps out of the page"},
        {"a javascript: fallback", std::nullopt, "javascript:alert(1)",
         "--fallback: a javascript: URL runs in the page or is a document of its own; give the URL of a contact page"},
        {"the scheme as a browser reads it: blanks before it, a tab inside, capitals", std::nullopt, " \x01Java\tScript:alert(1)",
         "--fallback: a javascript: URL runs in the page or is a document of its own; give the URL of a contact page"},
        {"a vbscript: fallback", std::nullopt, "VBScript:msgbox", "--fallback: a vbscript: URL runs in the page or is a document of its own; give the URL of a contact page"},
        {"a data: fallback", std::nullopt, "data:text/html,<b>x</b>", "--fallback: a data: URL runs in the page or is a document of its own; give the URL of a contact page"},
        {"a path that names javascript is no scheme", std::nullopt, "/hilfe/javascript:aus", ""},
        {"another site's contact page", std::nullopt, "https://example.net/kontakt", ""},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(CheckClickOptions({row.label, row.fallback}).Message(), row.error) << row.source;
}

TEST(Click, DecoderUrl)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string url;
        std::string error; // empty: accepted
        bool otherOrigin;
    } rows[] = {
        {"root-relative", "/tarnwerk-decode.js", "", false},
        {"relative", "js/tarnwerk-decode.js?v=2", "", false},
        {"another origin", "https://cdn.example.net/tarnwerk-decode.js", "", true},
        {"no scheme, another host", "//cdn.example.net/tarnwerk-decode.js", "", true},
        {"a backslash reads as a slash", "\\\\cdn.example.net/d.js", "", true},
        {"a data: URL", "data:text/javascript,alert(1)", "--decoder-url: a data: URL is no file of the site; give the decoder's URL on the site, e.g. /tarnwerk-decode.js", true},
        {"a javascript: URL", "javascript:void(0)", "--decoder-url: a javascript: URL is no file of the site; give the decoder's URL on the site, e.g. /tarnwerk-decode.js", true},
        {"an address in it", "/d.js?for=info%40example.org", "--decoder-url: holds an address, which the click link keeps out of the page", false},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        EXPECT_EQ(tarnwerk::cli::CheckClickProtection({row.url, {}}).Message(), row.error) << row.source;
        EXPECT_EQ(tarnwerk::cli::NamesOtherOrigin(row.url), row.otherOrigin) << row.source;
    }
}

// The URL of encode's click link: the subject reaches the mail program whole (RFC 6068), while the
// desktop program's own Mailto output stays as it always was.
TEST(Click, MailtoUrl)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string address;
        std::optional<std::string> subject;
        std::string url;
    } rows[] = {
        {"no subject", "info@example.org", std::nullopt, "mailto:info@example.org"},
        {"blanks as %20, as the Mailto page has them", "info@example.org", "Hallo Welt", "mailto:info@example.org?subject=Hallo%20Welt"},
        {"an ampersand and a question mark begin no field", "info@example.org", "Gr\xC3\xBC\xC3\x9F" "e & mehr?",
         "mailto:info@example.org?subject=Gr\xC3\xBC\xC3\x9F" "e%20%26%20mehr%3F"},
        {"a hash begins no fragment, a per cent sign no escape", "info@example.org", "#3 = 50%",
         "mailto:info@example.org?subject=%233%20%3D%2050%25"},
        {"line breaks, which a browser drops from a URL", "info@example.org", "a\r\nBcc: x@y.de",
         "mailto:info@example.org?subject=a%0D%0ABcc:%20x%40y.de"},
        {"quotes and angle brackets", "info@example.org", "\"<b>\"", "mailto:info@example.org?subject=%22%3Cb%3E%22"},
        {"a per cent sign in the address", "50%off@example.org", std::nullopt, "mailto:50%25off@example.org"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(tarnwerk::cli::ClickMailtoUrl(row.address, row.subject), row.url) << row.source;
}

TEST(Click, LinkText)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string text;
        std::optional<std::string> label;
        std::string shown;
    } rows[] = {
        {"a name of its own", "Info", std::nullopt, "Info"},
        {"the address as the text: the default label", "info@example.org", std::nullopt, kLabel},
        {"the address as the text: the given label", "info@example.org", "Kontakt", "Kontakt"},
        {"an address among words", "Mail info@example.org today", std::nullopt, kLabel},
        {"an internationalised address", "j\xC3\xBCrgen@b\xC3\xBC" "cher.de", std::nullopt, kLabel},
        {"no text at all", "", "Kontakt", "Kontakt"},
        {"a label is only for addresses", "Info", "Kontakt", "Info"},
        {"a given label does not break at its hyphen either", "info@example.org", "E-Mail-Kontakt", "E\xE2\x80\x91Mail\xE2\x80\x91Kontakt"},
        {"a hyphen between words stays", "info@example.org", "Mail - Kontakt", "Mail - Kontakt"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(tarnwerk::cli::ClickLinkText(row.text, {row.label, std::nullopt}), row.shown) << row.source;
    EXPECT_TRUE(tarnwerk::cli::FindAddresses(tarnwerk::cli::kDefaultClickLabel, true).empty());
}

TEST(Click, EscapeHtml)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string text;
        Charset charset;
        std::string written;
    } rows[] = {
        {"markup characters", "<\"Tom\" & Jerry>", Charset::Utf8, "&lt;&quot;Tom&quot; &amp; Jerry&gt;"},
        {"a reference typed as text stays text", "&#64;", Charset::Utf8, "&amp;#64;"},
        {"umlauts stay UTF-8 on a UTF-8 page", "J\xC3\xBCrgen", Charset::Utf8, "J\xC3\xBCrgen"},
        {"umlauts as references on a Windows-1252 page", "J\xC3\xBCrgen \xE2\x82\xAC", Charset::Windows1252, "J&#252;rgen &#8364;"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(tarnwerk::cli::EscapeHtml(row.text, row.charset), row.written) << row.source;
}

TEST(Click, Link)
{
    const std::string url = "mailto:info@example.org?subject=Hallo%20Welt";
    const std::string stored = ClickStoredForm(url);
    EXPECT_EQ(tarnwerk::cli::ClickLink(url, "Info & Co", {}, Charset::Utf8),
              "<a href=\"#tarnwerk-mail\" data-tarnwerk=\"" + stored + "\">Info &amp; Co</a>");
    EXPECT_EQ(tarnwerk::cli::ClickLink(url, "E-Mail", {std::nullopt, "/kontakt?a=1&b=\"2\""}, Charset::Utf8),
              "<a href=\"/kontakt?a=1&amp;b=&quot;2&quot;\" data-tarnwerk=\"" + stored + "\">E-Mail</a>");
}

// What the harvesters of every level read in a page of click links: nothing.
TEST(Click, NoLevelFindsAnAddressInAPageOfClickLinks)
{
    const char* const urls[] = {"mailto:info@example.org", "mailto:a.b+tag@mail.sub.example.co.uk?subject=Hallo%20Welt",
                                "mailto:j\xC3\xBCrgen@b\xC3\xBC"
                                "cher.de"};
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>"
                       "<script src=\"/tarnwerk-decode.js\" defer></script></head><body>\n";
    for (const std::string url : urls)
        page += "<p>" + tarnwerk::cli::ClickLink(url, "E-Mail", {}, Charset::Utf8) + "</p>\n";
    page += "</body></html>\n";
    const tarnwerk::cli::Page loaded = tarnwerk::test::LoadOrFail(page);
    for (const tarnwerk::cli::Finding& finding : tarnwerk::cli::CheckPage(loaded, tarnwerk::cli::Level::Highest))
        ADD_FAILURE() << "level " << tarnwerk::cli::Number(finding.Level) << " finds " << finding.Address;
}

TEST(Click, Decoder)
{
    const std::string decoder(tarnwerk::cli::ClickDecoder());
    EXPECT_LT(decoder.size(), 1024u) << "the decoder stays under 1 KB";
    EXPECT_EQ(decoder.find('@'), std::string::npos) << "the decoder holds no address";
    EXPECT_NE(decoder.find("isTrusted"), std::string::npos);
    // What a strict Content-Security-Policy or Trusted Types refuse, and inline style.
    for (const char* refused : {"eval", "Function(", "document.write", "innerHTML", "outerHTML", "insertAdjacentHTML",
                                "setTimeout", "setInterval", "style", "javascript:"})
        EXPECT_EQ(decoder.find(refused), std::string::npos) << refused;
    EXPECT_TRUE(
        std::regex_match(std::string(tarnwerk::cli::ClickDecoderIntegrity()), std::regex("sha384-[A-Za-z0-9+/]{64}")))
        << tarnwerk::cli::ClickDecoderIntegrity();
}

} // namespace
