#include "cli/kinds/HtmlPage.h"
#include "cli/kinds/Json.h"
#include "cli/kinds/Kinds.h"
#include "cli/kinds/TextFiles.h"
#include "cli/kinds/Xml.h"
#include "encoder/Encoder.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

namespace
{

using tarnwerk::cli::ApplyEdits;
using tarnwerk::cli::Edit;
using tarnwerk::cli::FileKind;
using tarnwerk::cli::Finding;
using tarnwerk::cli::KindOf;
using tarnwerk::cli::Level;
using tarnwerk::cli::LoadedFile;
using tarnwerk::cli::Page;
using tarnwerk::cli::Status;

// The references of text as the engine writes them: one per byte, for ASCII one per character.
std::string Refs(const std::string& text)
{
    // Fits expected values in ASCII only. The row with the umlaut spells its references out,
    // because the two bytes of the u-umlaut would give two references here and not the one, 252,
    // that is wanted.
    return tarnwerk::EncodeCharRefs(text);
}

// What a feed element that was escaped holds: "&" written as "&amp;".
std::string Escaped(const std::string& text)
{
    // Replacing the ampersand is enough for what Refs returns, which has no angle brackets or
    // quotes: the reference 97 for "a" comes out as "&amp;#97;".
    std::string out;
    for (const char c : text)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

// In a feed's HTML the scheme stays plain: readers resolve relative links before decoding references.
const std::string kFeedScheme = "mailto:";

// A file as its kind loaded it, with the page it reads, which stays where it is.
struct Opened
{
    Page page;
    std::unique_ptr<LoadedFile> file;
};

Status Load(const FileKind& kind, const std::string& bytes, Opened& opened)
{
    return kind.Load(bytes, opened.page, opened.file);
}

std::unique_ptr<Opened> Loaded(const FileKind& kind, const std::string& bytes)
{
    auto opened = std::make_unique<Opened>();
    if (const Status loaded = Load(kind, bytes, *opened); !loaded.Ok())
        throw std::runtime_error("not read: " + loaded.Message());
    return opened;
}

std::vector<Edit> Plan(Opened& opened)
{
    return opened.file->Protect(nullptr).Edits;
}

std::string Protected(const FileKind& kind, const std::string& bytes)
{
    const std::unique_ptr<Opened> opened = Loaded(kind, bytes);
    return ApplyEdits(opened->page.Bytes, Plan(*opened));
}

// One file before and after Protect. The kind is held by reference, so it must outlive the rows;
// fault names the case in the failure trace.
struct ProtectRow
{
    const char* fault;
    const FileKind& kind;
    std::string source;
    std::string expected;
};

TEST(Kinds, ProtectRewritesWhatItCanAndASecondRunChangesNothing)
{
    const FileKind& xml = tarnwerk::cli::XmlKind();
    const FileKind& json = tarnwerk::cli::JsonKind();
    const std::string a = Refs("a@b.de");
    const std::string feed = "<rss version=\"2.0\"><channel><item>";
    const std::string feedEnd = "</item></channel></rss>";
    const std::string atom = "<feed xmlns=\"http://www.w3.org/2005/Atom\">";
    // clang-format off
    const ProtectRow rows[] = {
        {"address in element text", xml, "<r><t>a@b.de</t></r>", "<r><t>" + a + "</t></r>"},
        {"address in an attribute value", xml, "<r><link href='mailto:a@b.de'/></r>", "<r><link href='mailto:" + a + "'/></r>"},
        {"declaration and byte order mark kept", xml, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>a@b.de</r>",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>" + a + "</r>"},
        {"umlauts: one reference per code point", xml, "<r>j\xC3\xBCrgen@b.de</r>", "<r>&#106;&#252;&#114;&#103;&#101;&#110;&#64;&#98;&#46;&#100;&#101;</r>"},
        {"comment left alone", xml, "<r><!-- a@b.de --></r>", "<r><!-- a@b.de --></r>"},
        {"CDATA of a plain element left alone", xml, "<r><![CDATA[a@b.de]]></r>", "<r><![CDATA[a@b.de]]></r>"},
        {"escaped HTML in an RSS description stays escaped (Hugo's spelling of quotes)", xml,
         feed + "<description>&lt;a href=&#34;mailto:a@b.de&#34;&gt;a@b.de&lt;/a&gt;</description>" + feedEnd,
         feed + "<description>&lt;a href=&#34;" + Escaped(kFeedScheme + a) + "&#34;&gt;" + Escaped(a) + "&lt;/a&gt;</description>" + feedEnd},
        {"a feed href whose scheme an earlier run wrote as references gets it plain", xml,
         feed + "<description>&lt;a href=\"" + Escaped("&#109;&#97;&#105;&#108;&#116;&#111;:" + a) + "\"&gt;x&lt;/a&gt;</description>" + feedEnd,
         feed + "<description>&lt;a href=\"" + Escaped(kFeedScheme + a) + "\"&gt;x&lt;/a&gt;</description>" + feedEnd},
        {"plain text in an RSS description is HTML too", xml,
         feed + "<description>Mail: a@b.de.</description>" + feedEnd, feed + "<description>Mail: " + Escaped(a) + ".</description>" + feedEnd},
        {"CDATA in content:encoded stays CDATA", xml,
         "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><content:encoded><![CDATA[<p><a href=\"mailto:a@b.de\">a@b.de</a></p>]]></content:encoded></rss>",
         "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><content:encoded><![CDATA[<p><a href=\"" + kFeedScheme + a + "\">" + a + "</a></p>]]></content:encoded></rss>"},
        {"an unquoted href gets quotes spelled as the element spells them", xml,
         feed + "<description>&lt;b title=&quot;x&quot;&gt;&lt;a href=mailto:a@b.de&gt;x&lt;/a&gt;</description>" + feedEnd,
         feed + "<description>&lt;b title=&quot;x&quot;&gt;&lt;a href=&quot;" + Escaped(kFeedScheme + a) + "&quot;&gt;x&lt;/a&gt;</description>" + feedEnd},
        {"Atom content of type html, escaped", xml,
         atom + "<content type=\"html\">&lt;p&gt;a@b.de&lt;/p&gt;</content></feed>", atom + "<content type=\"html\">&lt;p&gt;" + Escaped(a) + "&lt;/p&gt;</content></feed>"},
        {"Atom content of type text is XML text", xml,
         atom + "<content type=\"text\">a@b.de</content></feed>", atom + "<content type=\"text\">" + a + "</content></feed>"},
        {"script in carried HTML left alone", xml,
         feed + "<description><![CDATA[<script>var m='a@b.de';</script>]]></description>" + feedEnd,
         feed + "<description><![CDATA[<script>var m='a@b.de';</script>]]></description>" + feedEnd},
        {"JSON string: the @ as \\u0040", json, "{\"text\": \"Mail a@b.de\"}", "{\"text\": \"Mail a\\u0040b.de\"}"},
        {"JSON key and a string with escapes", json, "{\"a@b.de\": [\"j\\u00fcrgen@b.de\\n\"]}", "{\"a\\u0040b.de\": [\"j\\u00fcrgen\\u0040b.de\\n\"]}"},
        {"JSON with a byte order mark", json, "\xEF\xBB\xBF[\"a@b.de\"]", "\xEF\xBB\xBF[\"a\\u0040b.de\"]"},
    };
    // clang-format on
    for (const ProtectRow& row : rows)
    {
        SCOPED_TRACE(row.fault);
        const std::string once = Protected(row.kind, row.source);
        EXPECT_EQ(once, row.expected);
        EXPECT_EQ(Protected(row.kind, once), once) << "a second run changed the file";
    }
}

// protect --method click: the loaded file decides which method it gets. A page gets click links;
// a feed, an index and a script, whose readers run no decoder, keep to what their kind writes.
TEST(Kinds, OnlyAPageGetsClickLinks)
{
    const tarnwerk::cli::ClickProtection click{"/d.js", {}};
    // clang-format off
    const ProtectRow rows[] = {
        {"page", tarnwerk::cli::HtmlKind(), "<p>a@b.de</p>", "<p><script src=\"/d.js\" defer></script><a href=\"#tarnwerk-mail\" data-tarnwerk=\""},
        {"feed", tarnwerk::cli::XmlKind(), "<r><t>a@b.de</t></r>", "<r><t>" + Refs("a@b.de") + "</t></r>"},
        {"index", tarnwerk::cli::JsonKind(), "[\"a@b.de\"]", "[\"a\\u0040b.de\"]"},
        {"script", tarnwerk::cli::ScriptFileKind(), "var m = 'a@b.de';", "var m = 'a@b.de';"},
    };
    // clang-format on
    for (const ProtectRow& row : rows)
    {
        SCOPED_TRACE(row.fault);
        const std::unique_ptr<Opened> opened = Loaded(row.kind, row.source);
        const std::string written = ApplyEdits(opened->page.Bytes, opened->file->Protect(&click).Edits);
        // The page's stored form follows the prefix; the other kinds' files are given whole.
        EXPECT_EQ(written.substr(0, row.expected.size()), row.expected);
        EXPECT_EQ(written.size() > row.expected.size(), &row.kind == &tarnwerk::cli::HtmlKind()) << written;
    }
}

// Keeps the order in which Check returns the findings, so the tables test the order as well as the
// content.
std::string Describe(const std::vector<Finding>& findings)
{
    std::string out;
    for (const Finding& f : findings)
    {
        // LeftAlone is a null pointer where Protect can rewrite the address. It is written as "-",
        // since a string cannot be built from null.
        out += std::to_string(f.Position.Line) + ":" + std::to_string(f.Position.Column) + " " + f.Address + " " +
               std::to_string(tarnwerk::cli::Number(f.Level)) + " " + (f.LeftAlone ? f.LeftAlone : "-") + "\n";
    }
    return out;
}

struct CheckRow
{
    const char* fault;
    const FileKind& kind;
    std::string source;
    // Highest level that Check reads at. The level within expected is the first one at which that
    // address shows, which can be lower.
    int level;
    std::string expected; // line:column address level reason, one per finding (reason "-": none)
};

TEST(Kinds, CheckFindsEachAddressAtItsFirstLevelWithWhatProtectLeavesAlone)
{
    const FileKind& xml = tarnwerk::cli::XmlKind();
    const FileKind& json = tarnwerk::cli::JsonKind();
    const FileKind& text = tarnwerk::cli::PlainTextKind();
    const FileKind& script = tarnwerk::cli::ScriptFileKind();
    const FileKind& css = tarnwerk::cli::StyleSheetKind();
    const std::string feed = "<rss><channel><item>\n";
    const std::string sphinx = "plain text, where references would show as such: leave the address out of the file "
                               "or the file out of the site (Sphinx: html_copy_source = False)";
    const std::string scriptAdvice = "script file: write the address as a click link (encode --format click) or "
                                     "leave it out of the script";
    // clang-format off
    const CheckRow rows[] = {
        {"XML text and a reference", xml, "<r>a@b.de\n<t>c&#64;d.de</t></r>", 1, "1:4 a@b.de 0 -\n2:4 c@d.de 1 -\n"},
        {"reference not read at level 0", xml, "<r>c&#64;d.de</r>", 0, ""},
        {"an entity's text is read where it is declared", xml, "<!DOCTYPE r [<!ENTITY m \"a@b.de\">]>\n<r>&m; c@d.de</r>", 0,
         "1:26 a@b.de 0 markup\n2:8 c@d.de 0 -\n"},
        {"comment and CDATA of a plain element", xml, "<r><!-- a@b.de --><![CDATA[c@d.de]]></r>", 0,
         "1:9 a@b.de 0 comment\n1:28 c@d.de 0 CDATA section, whose references would show as such\n"},
        {"escaped HTML read as HTML: its references are level 1", xml,
         feed + "<description>&lt;p&gt;" + Escaped(Refs("a@b.de")) + "&lt;/p&gt;</description></item></channel></rss>", 1,
         "2:23 a@b.de 1 -\n"},
        {"carried HTML at level 3 and 4", xml,
         feed + "<description><![CDATA[<p>a<b></b>@b.de</p><script>var u='x'; var d='y.de'; u+'@'+d;</script>]]></description></item></channel></rss>", 4,
         "2:26 a@b.de 3 -\n2:58 x@y.de 4 script\n"},
        {"script in carried HTML is left alone", xml,
         feed + "<description>&lt;script&gt;m='a@b.de'&lt;/script&gt;</description></item></channel></rss>", 0, "2:31 a@b.de 0 script\n"},
        {"JSON escapes are level 1", json, "[\"a\\u0040b.de\", \"c@d.de\", \"e\\u00e9@f.de\"]", 1,
         "1:3 a@b.de 1 -\n1:18 c@d.de 0 -\n1:28 e\xC3\xA9@f.de 1 -\n1:30 u00e9@f.de 0 -\n"},
        {"level 0 reads the n of \\n, level 1 a line break", json, "[\"x\\nab@c.de\"]", 1, "1:5 nab@c.de 0 -\n1:6 ab@c.de 1 -\n"},
        {"plain text copy", text, "Mail:\n  a@b.de", 0, "2:3 a@b.de 0 " + sphinx + "\n"},
        {"script escapes are level 1, folding level 4", script, "var a = 'x\\x40y.de'; var b = 'p' + '@' + 'q.de';", 4,
         "1:10 x@y.de 1 " + scriptAdvice + "\n1:31 p@q.de 4 " + scriptAdvice + "\n"},
        {"style sheet escapes", css, "a::after { content: \"x\\40 y.de\"; }", 1, "1:22 x@y.de 1 style sheet: leave the address out of it\n"},
        {"Windows-1252 text counts bytes", text, "M\xFCller: a@b.de", 0, "1:9 a@b.de 0 " + sphinx + "\n"},
    };
    // clang-format on
    for (const CheckRow& row : rows)
    {
        SCOPED_TRACE(row.fault);
        const std::unique_ptr<Opened> opened = Loaded(row.kind, row.source);
        EXPECT_EQ(Describe(opened->file->Check(static_cast<Level>(row.level))), row.expected);
        // What check says of level 0 is what protect does: after it, level 0 reads just the
        // addresses check named as left alone, with the same reasons.
        std::string leftAlone;
        for (const Finding& finding : opened->file->Check(Level::RawSource))
        {
            if (finding.LeftAlone != nullptr)
                leftAlone += finding.Address + " " + finding.LeftAlone + "\n";
        }
        const std::unique_ptr<Opened> again = Loaded(row.kind, ApplyEdits(opened->page.Bytes, Plan(*opened)));
        std::string stillRead;
        for (const Finding& finding : again->file->Check(Level::RawSource))
            stillRead += finding.Address + " " + (finding.LeftAlone ? finding.LeftAlone : "-") + "\n";
        EXPECT_EQ(stillRead, leftAlone);
    }
}

TEST(Kinds, FilesThatCannotBeReadSafelyAreRefusedWithWhere)
{
    // clang-format off
    struct Row
    {
        const char* fault;
        const FileKind& kind;
        std::string source;
        std::string message;
        std::size_t offset;
    } rows[] = {
        {"XML not well-formed", tarnwerk::cli::XmlKind(), "<r>\n<a></b></r>", "not well-formed XML (mismatched tag); file left alone", 9},
        {"XML in another encoding", tarnwerk::cli::XmlKind(), "<?xml version='1.0' encoding='ISO-8859-1'?><r/>",
         "declares encoding \"iso-8859-1\", which this program cannot read safely; file left alone", 30},
        {"XML not UTF-8", tarnwerk::cli::XmlKind(), "<r>M\xFCller</r>", "not UTF-8; file left alone", 4},
        {"JSON cut short", tarnwerk::cli::JsonKind(), "{\"a\": [1,\n 2", "not JSON: syntax error while parsing array - unexpected end of input; expected ']'; file left alone", 12},
        {"JSON with a stray word", tarnwerk::cli::JsonKind(), "[1, nope]", "not JSON: syntax error while parsing value - invalid literal; last read: '1, no'; file left alone", 5},
        {"text in UTF-16", tarnwerk::cli::PlainTextKind(), "\xFF\xFEh\0i\0", "UTF-16 (byte order mark) is not a charset this program reads; left alone", 0},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fault);
        Opened opened;
        const Status loaded = Load(row.kind, row.source, opened);
        ASSERT_FALSE(loaded.Ok());
        EXPECT_EQ(opened.file, nullptr);
        EXPECT_EQ(loaded.Message(), row.message);
        EXPECT_EQ(loaded.Offset(), row.offset);
    }
}

// Before a protected file is written, its kind reads it again: a rewrite that would give the
// file's readers something else (a fault of ours) leaves the file alone, with where.
TEST(Kinds, AProtectedFileIsReadAgainAndARewriteThatChangesItIsRefused)
{
    const FileKind& xml = tarnwerk::cli::XmlKind();
    const FileKind& json = tarnwerk::cli::JsonKind();
    const std::string feed = "<rss><channel><item><description>";
    const std::string feedEnd = "</description></item></channel></rss>";
    // clang-format off
    struct Row
    {
        const char* what;
        const FileKind& kind;
        std::string original;
        std::string rewritten;
        std::optional<std::size_t> refusedAt; // none: the same to its readers
    } rows[] = {
        {"element text as references", xml, "<r><t>a@b.de</t></r>", "<r><t>" + Refs("a@b.de") + "</t></r>", std::nullopt},
        {"carried HTML with its references decoded", xml, feed + "<![CDATA[a@b.de]]>" + feedEnd,
         feed + "<![CDATA[" + Refs("a@b.de") + "]]>" + feedEnd, std::nullopt},
        {"two CDATA sections joined", xml, feed + "<![CDATA[a@b.d]]><![CDATA[e]]>" + feedEnd,
         feed + "<![CDATA[" + Refs("a@b.de") + "]]>" + feedEnd, std::nullopt},
        {"a CDATA section's end lost", xml, feed + "<![CDATA[a@b.de]]>" + feedEnd,
         feed + "<![CDATA[" + Refs("a@b.de") + feedEnd, std::size_t{42}},
        {"escaped text swallowed", xml, feed + "<![CDATA[a@b.de]]>&lt;b&gt;" + feedEnd,
         feed + "<![CDATA[" + Refs("a@b.de") + "]]>" + feedEnd, std::size_t{42}},
        {"an attribute changed", xml, "<r><l href='a@b.de'/></r>", "<r><l href='a@b.da'/></r>", std::size_t{3}},
        {"a JSON string as \\u0040", json, "{\"a\": \"x@y.de\", \"n\": 1e999999}", "{\"a\": \"x\\u0040y.de\", \"n\": 1e999999}", std::nullopt},
        {"a JSON string's value changed", json, "{\"a\": \"x@y.de\"}", "{\"a\": \"x\\u0041y.de\"}", std::size_t{6}},
        {"a JSON number changed", json, "[1e999999, \"@\"]", "[1e99999, \"\\u0040\"]", std::size_t{1}},
        {"no longer JSON", json, "[\"a@b.de\"]", "[\"a\\u0040b.de]", std::size_t{1}},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::unique_ptr<Opened> opened = Loaded(row.kind, row.original);
        const Status same = opened->file->Verify(row.rewritten);
        EXPECT_EQ(same.Ok(), !row.refusedAt) << same.Message();
        if (row.refusedAt)
        {
            EXPECT_EQ(same.Offset(), row.refusedAt);
            EXPECT_NE(same.Message().find("; file left alone"), std::string::npos) << same.Message();
        }
    }
}

TEST(Kinds, KindsComeFromTheNameAndBinariesAreToldByTheirContent)
{
    // clang-format off
    struct Row
    {
        const char* what;
        const char* path;
        std::string bytes;
        const char* kind; // null: binary, not read
    } rows[] = {
        {"page", "public/index.html", "<p>hi</p>", "html"},
        {"feed", "public/index.xml", "<rss/>", "xml"},
        {"upper-case name", "FEED.ATOM", "<feed/>", "xml"},
        {"search index", "search/search_index.json", "{}", "json"},
        {"script", "_static/searchtools.js", "var x;", "javascript"},
        {"style sheet", "css/base.css", "a{}", "css"},
        {"reST copy", "_sources/index.rst.txt", "Title\n=====\n", "text"},
        {"no extension", "CNAME", "example.org\n", "text"},
        {"Windows-1252 text", "liesmich.txt", "M\xFCller\r\n", "text"},
        {"PNG under a text name", "logo.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), nullptr},
        {"gzip without NUL in its first bytes", "sitemap.xml", "\x1F\x8B\x08\x08\x9A\x11\x22\x33\x02\x03sitemap.xml", nullptr},
        {"Sphinx inventory: a text header, then zlib", "objects.inv", "# Sphinx inventory version 2\n# Project: x\nx\x9C\xED\x9B\x01\x8C", nullptr},
        {"UTF-16 page is the page kind's to refuse", "old.html", std::string("\xFF\xFE<\0p\0>\0", 8), "html"},
        {"a NUL byte in a page, which browsers skip", "nul.html", std::string("<p>a</p>\0<p>b</p>", 17), "html"},
        {"a NUL byte in a feed", "nul.xml", std::string("<r>a\0</r>", 9), nullptr},
        {"gzip under a page's name", "index.html", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", nullptr},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const FileKind* kind = KindOf(row.path, row.bytes);
        if (row.kind == nullptr)
            EXPECT_EQ(kind, nullptr) << kind->Name();
        else
            ASSERT_NE(kind, nullptr) << "taken for binary";
        if (row.kind != nullptr && kind != nullptr)
            EXPECT_STREQ(kind->Name(), row.kind);
    }
    EXPECT_FALSE(tarnwerk::cli::WalkTakes("fonts/fontawesome-webfont.WOFF2"));
    EXPECT_FALSE(tarnwerk::cli::WalkTakes("sitemap.xml.gz"));
    EXPECT_TRUE(tarnwerk::cli::WalkTakes("fonts/fontawesome-webfont.svg"));
    EXPECT_TRUE(tarnwerk::cli::WalkTakes("_sources/index.rst.txt"));
    EXPECT_FALSE(tarnwerk::cli::WalkEnters(".git"));
    EXPECT_TRUE(tarnwerk::cli::WalkEnters(".well-known"));
}

// Mangled feeds, indexes and scripts: whatever loads is checked and protected without a fault, the
// protected file loads again as the same kind, a second protect changes nothing, and what check
// still finds at level 0 is only what protect leaves alone.
TEST(Kinds, MangledFilesNeverBreakAndProtectedOnesHoldTheProperty)
{
    const std::string feed = "<rss xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"><channel><item>"
                             "<author>a@b.de</author><description>&lt;a href=&quot;mailto:c@d.de&quot;&gt;c@d.de"
                             "&lt;/a&gt;</description><content:encoded><![CDATA[<p>e@f.de <a href=\"mailto:g@h.de\">"
                             "x</a></p>]]></content:encoded><link href='mailto:i@j.de'/></item></channel></rss>";
    const std::string index = "{\"docs\": [{\"text\": \"a@b.de j\\u00fcrgen@c.de \\\"x@y.de\\\"\", \"n\": [1, 2.5]}]}";
    const std::string script = "var m = 'a\\x40b.de'; var n = \"c@d.de\" + '\\u{40}';";
    const struct
    {
        const FileKind& kind;
        const std::string& seed;
    } seeds[] = {{tarnwerk::cli::XmlKind(), feed},
                 {tarnwerk::cli::JsonKind(), index},
                 {tarnwerk::cli::ScriptFileKind(), script}};
    const std::string alphabet = "<>&;#@\"'[]!-/\\ux{}0123456789abcdef.:CDATA=\n\xC3\xBC\xFF";
    std::mt19937 random(20261224);
    int loaded = 0;
    for (const auto& seed : seeds)
    {
        for (int round = 0; round < 400; ++round)
        {
            std::string bytes = seed.seed;
            for (int change = 1 + static_cast<int>(random() % 4); change > 0 && !bytes.empty(); --change)
            {
                const std::size_t at = random() % bytes.size();
                const char c = alphabet[random() % alphabet.size()];
                switch (random() % 3)
                {
                case 0:
                    bytes.insert(bytes.begin() + static_cast<long>(at), c);
                    break;
                case 1:
                    bytes.erase(at, 1 + random() % 3);
                    break;
                default:
                    bytes[at] = c;
                }
            }
            SCOPED_TRACE(bytes);
            Opened opened;
            if (!Load(seed.kind, bytes, opened).Ok())
                continue;
            ++loaded;
            (void)opened.file->Check(Level::Highest);
            const std::string once = ApplyEdits(opened.page.Bytes, Plan(opened));
            Opened again;
            ASSERT_TRUE(Load(seed.kind, once, again).Ok()) << once;
            EXPECT_TRUE(Plan(again).empty()) << once;
            for (const Finding& finding : again.file->Check(Level::RawSource))
                EXPECT_NE(finding.LeftAlone, nullptr) << finding.Address << " at " << finding.Offset << " in " << once;
        }
    }
    EXPECT_GT(loaded, 300) << "too few mangled files load for the property to say much";
}

} // namespace
