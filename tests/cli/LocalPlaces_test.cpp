#include "CliTestKit.h"
#include "cli/html/Html.h"
#include "cli/html/LocalPlaces.h"
#include "cli/kinds/HtmlPage.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace cli = tarnwerk::cli;
using tarnwerk::test::LoadOrFail;
using tarnwerk::test::ReadablePages;
using tarnwerk::test::ReadFixture;

// Where an address could begin: every start of a word, and every "@".
std::vector<std::uint32_t> WordStarts(std::string_view text)
{
    std::vector<std::uint32_t> offsets;
    const auto word = [](char c) { return cli::IsAsciiAlnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '@' || (word(text[i]) && (i == 0 || !word(text[i - 1]))))
            offsets.push_back(static_cast<std::uint32_t>(i));
    }
    return offsets;
}

// The local reading against the whole parse at each offset alone (at most limit of them, spread over
// the page) and at all of them at once; the number of offsets it read rather than gave up on.
std::size_t CompareEachOffset(const std::string& name, std::string_view text, std::size_t limit = 400)
{
    const cli::ParsedHtml html(text);
    const cli::PageStructure whole = cli::ReadStructure(html, false);
    std::vector<std::uint32_t> offsets = WordStarts(text);
    if (offsets.size() > limit)
    {
        std::vector<std::uint32_t> spread;
        for (std::size_t i = 0; i < limit; ++i)
            spread.push_back(offsets[i * offsets.size() / limit]);
        offsets = std::move(spread);
    }
    std::size_t read = 0;
    for (std::uint32_t offset : offsets)
    {
        const std::optional<cli::PageStructure> local = cli::ReadPlacesLocally(text, {offset});
        if (!local)
            continue;
        ++read;
        EXPECT_EQ(static_cast<int>(cli::PlaceOf(*local, offset)), static_cast<int>(cli::PlaceOf(whole, offset)))
            << name << " at offset " << offset << ": \"" << text.substr(offset, 30) << "\"";
    }
    if (const std::optional<cli::PageStructure> local =
            offsets.empty() ? std::nullopt : cli::ReadPlacesLocally(text, offsets))
    {
        for (std::uint32_t offset : offsets)
            EXPECT_EQ(static_cast<int>(cli::PlaceOf(*local, offset)), static_cast<int>(cli::PlaceOf(whole, offset)))
                << name << " (all offsets at once) at offset " << offset;
    }
    return read;
}

std::string Describe(const std::vector<cli::Finding>& findings)
{
    std::string text;
    for (const cli::Finding& f : findings)
    {
        text += std::to_string(f.Offset) + " " + std::to_string(f.Position.Line) + ":" +
                std::to_string(f.Position.Column) + " " + f.Address + " " + std::to_string(static_cast<int>(f.Where)) +
                " " + (f.LeftAlone != nullptr ? f.LeftAlone : "-") + (f.Ignored ? " ignored" : "") + "\n";
    }
    return text;
}

// check at level 0 with the places read locally where that is exact and with the whole parse.
void CompareCheck(const std::string& name, const std::string& bytes)
{
    const cli::Page page = LoadOrFail(bytes);
    for (cli::AddressPattern pattern : {cli::AddressPattern::RealDomains, cli::AddressPattern::Bare})
    {
        const cli::Reading reading(cli::Level::RawSource, pattern);
        cli::PageParse local(page.Text());
        cli::PageParse parsed(page.Text());
        EXPECT_EQ(Describe(cli::CheckPage(page, local, reading, nullptr, cli::PlaceReading::LocalWhereExact)),
                  Describe(cli::CheckPage(page, parsed, reading, nullptr, cli::PlaceReading::WholeParse)))
            << name;
    }
}

// The pages that make_site.py writes for the benchmark, as protect leaves them: a charset
// declaration, an address in a style comment, one in an inline script, one in an email_off region,
// tables, protected links and text between them.
std::string BenchmarkLikePage(int n)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Seite " +
                       std::to_string(n) + " &ndash; Gr&ouml;&szlig;e</title>\n" +
                       "<style>body{font-family:sans-serif}/* webmaster@example.org */</style>\n"
                       "<script>var tracker = {id: 'UA-0', contact: 'ops@example.net'};</script>\n"
                       "</head><body>\n<nav class=\"nav\"><a href=\"/seite0.html\">Seite 0</a></nav>\n<main>\n";
    for (int i = 0; i < n % 4 + 1; ++i)
        page += "<article id=\"a" + std::to_string(i) +
                "\"><h2>Dolor</h2>\n<p>Ut ex &amp; dolor <em>veniam</em> a < b.</p>\n"
                "<table><tr><th>Name</th></tr><tr><td>x</td></tr></table>\n<!-- note --></article>\n";
    page += "</main>\n<footer><p>Impressum: <a href=\"&#109;&#97;ilto:&#105;nfo&#64;example.com\">&#105;nfo&#64;"
            "example.com</a></p><!--email_off--><p>presse@example.com</p><!--/email_off--></footer>\n</body></html>\n";
    return page;
}

// Pages where the tree changes how bytes are read, or whose reasons differ from place to place.
const std::vector<std::string>& HostilePages()
{
    static const std::vector<std::string> pages = {
        "<svg><style>a@b.de</style><title>c@d.de</title></svg>e@f.de",
        "<math><mi>a@b.de</mi><![CDATA[c@d.de]]></math>",
        "<noscript>a@b.de<p>c@d.de</p></noscript>e@f.de",
        "<template><script>a@b.de</script>c@d.de</template>",
        "<select><option>a@b.de<style>x</style>c@d.de</select>",
        "<plaintext>a@b.de</plaintext>c@d.de",
        "<frameset><frame src=a@b.de></frameset>c@d.de",
        "<table>a@b.de<tr><td>c@d.de</td></tr><!--email_off-->e@f.de</table><!--/email_off-->g@h.de",
        "<table><tr><td><!--email_off--></td></tr>a@b.de</table>c@d.de<!--/email_off-->e@f.de",
        "<!-->a@b.de<!--->c@d.de<!-- x --!>e@f.de<!-- <!-- g@h.de -->i@j.de",
        "<script><!--<script>a@b.de</script>c@d.de</script>e@f.de",
        "<script>a@b.de</script >c@d.de<script>e@f.de</scripty></script/>g@h.de",
        "<SCRIPT>a@b.de</SCRIPT><Style>c@d.de</STYLE><TITLE>e@f.de</title>g@h.de",
        "<script type=\"application/ld+json\">{\"a\":\"a@b.de\"}</script>c@d.de",
        "<title>a@b.de<p>c@d.de</title>e@f.de<textarea>g@h.de</textarea>",
        "<p id=a@b.de title='c@d.de' class=\"e@f.de\" id=\"g@h.de\">i@j.de</p>",
        "<p title = \"a@b.de\"data-x=c@d.de/>e@f.de<br/a=g@h.de>",
        "<body class=a@b.de><p>x</p><body class=c@d.de><head title=e@f.de>g@h.de",
        "x@y.de<html title=a@b.de><td class=c@d.de>e@f.de</td><tr title=g@h.de>",
        "<a href=\"mailto:a@b.de\">c@d.de</a><a href=\"/x?a@b.de\">e@f.de</a>",
        "<p data-tarnwerk-ignore>a@b.de</p>c@d.de<![CDATA[e@f.de]]><?php g@h.de ?>",
        "</ a@b.de>c@d.de</3>e@f.de</p class=g@h.de>i@j.de<p <a@b.de>",
        "<!--email_off-->a@b.de<!--email_off-->c@d.de<!--/email_off-->e@f.de<!--/email_off-->g@h.de",
        "<!-- Email_Off -->a@b.de<!--/ EMAIL_OFF-->c@d.de<!--email_off-->e@f.de",
        "<pre>\na@b.de</pre><listing>c@d.de</listing><xmp>e@f.de</xmp><iframe>g@h.de</iframe>",
        "<p title=\"a@b.de",
        "<script>a@b.de",
        "<!-- a@b.de",
        "<style>a@b.de</style",
        "a@b.de<",
        std::string("a@b.de\0c@d.de", 13),
        "<custom-el title=a@b.de>c@d.de</custom-el><image title=e@f.de><form><form title=g@h.de>",
        "<p>a@b.de</p></body></html>c@d.de<!--email_off-->e@f.de",
        "<div id=&amp;a@b.de>c@d.de<p title=x&amp;e@f.de>",
        "<em><!--email_off--><!--/email_off--><!-- a@b.de -->c@d.de<!--email_off--><!DOCTYPE html>e@f.de",
        "<title><![CDATA[a@b.de]]></title><style>/*<![CDATA[*/c@d.de/*]]>*/</style><script>//<![CDATA[\ne@f.de</"
        "script>",
        "<body><div title=a@b.de><!-- c@d.de --><style>e@f.de</style></div><FrameSet><frame></frameset>",
        "<body title=x><!-- a@b.de --><p title=c@d.de></p><BODY Data-Tarnwerk-Ignore>e@f.de",
        "<html><!-- a@b.de --><p title=c@d.de></p><html data-tarnwerk-ignore>e@f.de",
        "<p onclick=\"a@b.de\" style='c@d.de' x=\"\">e@f.de</p>\r\n<p\r\ntitle=\r\n\"g@h.de\"\r\n>i@j.de</p>",
    };
    return pages;
}

TEST(LocalPlaces, EveryOffsetOfTheFixturesAsTheWholeParseHasIt)
{
    for (const std::string& name : ReadablePages())
    {
        const cli::Page page = LoadOrFail(ReadFixture(name));
        CompareEachOffset(name, page.Text());
        CompareCheck(name, ReadFixture(name));
    }
}

TEST(LocalPlaces, EveryOffsetOfTheGeneratorSitesAsTheWholeParseHasIt)
{
    const std::filesystem::path sites = std::filesystem::path(TARNWERK_CLI_FIXTURES).parent_path() / "sites";
    std::size_t pages = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sites))
    {
        if (entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cli::Page page;
        if (!cli::LoadPage(bytes, page).Ok())
            continue;
        ++pages;
        CompareEachOffset(entry.path().string(), page.Text(), 150);
        CompareCheck(entry.path().string(), bytes);
    }
    EXPECT_GT(pages, 5U);
}

TEST(LocalPlaces, HostilePagesAsTheWholeParseHasThem)
{
    for (const std::string& bytes : HostilePages())
    {
        cli::Page page;
        if (!cli::LoadPage(bytes, page).Ok())
            continue;
        CompareEachOffset(bytes, page.Text());
        CompareCheck(bytes, bytes);
    }
}

TEST(LocalPlaces, ThePlainCasesAreReadWithoutTheParse)
{
    for (int n = 0; n < 8; ++n)
    {
        const std::string bytes = BenchmarkLikePage(n);
        CompareCheck("benchmark-like page", bytes);
        const std::vector<std::uint32_t> offsets = {static_cast<std::uint32_t>(bytes.find("webmaster@")),
                                                    static_cast<std::uint32_t>(bytes.find("ops@")),
                                                    static_cast<std::uint32_t>(bytes.find("presse@"))};
        const std::optional<cli::PageStructure> local = cli::ReadPlacesLocally(bytes, offsets);
        ASSERT_TRUE(local.has_value()) << bytes;
        EXPECT_EQ(cli::PlaceOf(*local, offsets[0]), cli::Place::Style);
        EXPECT_EQ(cli::PlaceOf(*local, offsets[1]), cli::Place::Script);
        EXPECT_EQ(cli::PlaceOf(*local, offsets[2]), cli::Place::EmailOff);
        // And every word of its text, comments, style, script and email_off region, one at a time.
        const cli::ParsedHtml html(bytes);
        const cli::PageStructure whole = cli::ReadStructure(html, false);
        std::size_t plain = 0;
        for (std::uint32_t offset : WordStarts(bytes))
        {
            const cli::Place place = cli::PlaceOf(whole, offset);
            const cli::Span* span = cli::Holding(whole.Spans, offset);
            if (bytes[offset - 1] == '/' || span == nullptr ||
                (span->Where != cli::Place::Text && span->Where != cli::Place::Comment &&
                 span->Where != cli::Place::Style && span->Where != cli::Place::Script))
                continue;
            ++plain;
            const std::optional<cli::PageStructure> one = cli::ReadPlacesLocally(bytes, {offset});
            ASSERT_TRUE(one.has_value()) << "offset " << offset << ": " << bytes.substr(offset, 30);
            EXPECT_EQ(cli::PlaceOf(*one, offset), place) << "offset " << offset;
        }
        EXPECT_GT(plain, 40U);
        CompareEachOffset("benchmark-like page", bytes, 100000);
    }
    // Plain places of each kind, each read without the parse.
    // clang-format off
    const struct
    {
        const char* page;
        const char* at;
        cli::Place place;
    } rows[] = {
        {"<p class=\"x\">a@b.de</p>", "a@b", cli::Place::Text},
        {"<p class=\"a@b.de\">x</p>", "a@b", cli::Place::AttributeValue},
        {"<div title=a@b.de>x</div>", "a@b", cli::Place::AttributeValue},
        {"<!-- a@b.de -->", "a@b", cli::Place::Comment},
        {"<title>a@b.de</title>", "a@b", cli::Place::Text},
        {"<!--email_off--><p>a@b.de</p>", "a@b", cli::Place::EmailOff},
        {"<table><tr><td>a@b.de</td></tr></table>", "a@b", cli::Place::Text},
    };
    // clang-format on
    for (const auto& row : rows)
    {
        const std::string text = row.page;
        const auto offset = static_cast<std::uint32_t>(text.find(row.at));
        const std::optional<cli::PageStructure> local = cli::ReadPlacesLocally(text, {offset});
        ASSERT_TRUE(local.has_value()) << row.page;
        EXPECT_EQ(cli::PlaceOf(*local, offset), row.place) << row.page;
        CompareEachOffset(row.page, text);
    }
}

} // namespace

namespace
{

// Pages put together at random from plain pieces and the pieces that make the reading give up:
// wherever it does not give up, the places are those of the whole parse.
TEST(LocalPlaces, RandomPagesAsTheWholeParseHasThem)
{
    // clang-format off
    const char* const pieces[] = {
        "<p>", "</p>", "<p class=\"", "<p title='", "<div id=", "\">", "'>", ">", "<a href=\"mailto:", "<a href=\"/x\">",
        "</a>", "a@b.de", "x.y@example.org", "j\xC3\xBC@b\xC3\xBC.de", "&#64;", "&amp;", "<!--", "-->", "--!>",
        "<!--email_off-->", "<!--/email_off-->", "<!-- EMAIL_OFF -->", "<script>", "</script>", "</script ",
        "<script type=\"application/json\">", "var s='a'+'@b.de';", "<style>", "</style>", "<title>", "</title>",
        "<table>", "<tr><td>", "</td>", "</table>", "<b>", "</i>", "<em>", "</em>", "<span hidden>", "</span>", "\"",
        "'", " ", "\n", "\r\n", "<", "/", "=", "<br/>", "<img alt=", "<meta content=\"", "<body class=", "<head>",
        "</head>", "</body>", "</html>", "<!DOCTYPE html>", "<noscript>", "<svg>", "<textarea>", "<select>",
        "<![CDATA[", "]]>", "<frameset>", "<p data-tarnwerk-ignore>", "<?x ", "</ ", "<custom>", "<pre>\n"};
    // clang-format on
    std::mt19937 random(2731);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> length(1, 40);
    std::size_t read = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string bytes = round % 5 == 0 ? "<meta charset=windows-1252>" : "";
        for (int n = length(random); n > 0; --n)
            bytes += pieces[pick(random)];
        const cli::Page page = LoadOrFail(bytes);
        read += CompareEachOffset(bytes, page.Text(), 40);
        CompareCheck(bytes, bytes);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(read, 3000U); // the plain ones among them read without the parse
}

} // namespace
