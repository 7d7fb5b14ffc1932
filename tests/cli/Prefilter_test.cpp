// The fast paths against the full ones: the byte test that spares a file check's levels 0-2
// (MayFind), the local reading that spares protect's parse (MayChange), and the charset
// declaration read without a parse, each where it answers, agrees with what the full work gives.
#include "cli/core/Edits.h"
#include "cli/html/PageLoad.h"
#include "cli/kinds/Kinds.h"
#include "cli/protect/Protect.h"
#include "encoder/Encoder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using tarnwerk::cli::ApplyEdits;
using tarnwerk::cli::CharsetDeclaration;
using tarnwerk::cli::FileKind;
using tarnwerk::cli::FindCharsetDeclaration;
using tarnwerk::cli::KindOf;
using tarnwerk::cli::Level;
using tarnwerk::cli::LoadedFile;
using tarnwerk::cli::Page;
using tarnwerk::cli::Protection;

const std::vector<Level> kLevels = {Level::RawSource, Level::References, Level::MailtoEscapes, Level::TextContent,
                                    Level::ScriptConstants};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every file of the tests' fixture folders: pages, feeds, scripts, the generated sites' pages.
std::vector<fs::path> FixtureFiles()
{
    const fs::path fixtures = TARNWERK_CLI_FIXTURES;
    std::vector<fs::path> files;
    for (const fs::path& folder : {fixtures, fixtures.parent_path() / "level5", fixtures.parent_path() / "sites"})
    {
        if (!fs::is_directory(folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
        {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
    }
    return files;
}

struct Opened
{
    Page page;
    std::unique_ptr<LoadedFile> file;
    const FileKind* kind = nullptr;
};

// The file as its kind loads it; null where it is binary or not read.
std::unique_ptr<Opened> Open(const std::string& name, const std::string& bytes)
{
    auto opened = std::make_unique<Opened>();
    opened->kind = KindOf(name, bytes);
    if (opened->kind == nullptr || !opened->kind->Load(bytes, opened->page, opened->file).Ok())
        return nullptr;
    return opened;
}

struct Counts
{
    int CheckSpared = 0;
    int ProtectSpared = 0;
    int SecondRunsSpared = 0; // protect's own output read again
};

// Where the fast path answers, the full path agrees: no finding, no edit, nothing left alone.
void ExpectAgreement(const std::string& path, const std::string& bytes, Counts& counts, bool secondRun)
{
    const std::string name = path + (secondRun ? " (protected)" : "");
    const std::unique_ptr<Opened> opened = Open(path, bytes);
    if (opened == nullptr)
        return;
    for (const Level level : kLevels)
    {
        const std::vector<tarnwerk::cli::Finding> findings = opened->file->Check(level);
        if (!opened->file->MayFind(level))
        {
            ++counts.CheckSpared;
            EXPECT_TRUE(findings.empty()) << name << " at level " << Number(level) << ": " << findings.size()
                                          << " findings, the first " << findings.front().Address;
        }
    }
    const Protection protection = opened->file->Protect(nullptr);
    if (!opened->file->MayChange(nullptr))
    {
        ++counts.ProtectSpared;
        counts.SecondRunsSpared += secondRun ? 1 : 0;
        EXPECT_TRUE(protection.Edits.empty()) << name << ": " << protection.Edits.size() << " edits";
        EXPECT_TRUE(protection.LeftAlone.empty()) << name;
    }
}

TEST(FastPath, AgreesWithTheFullPathOnEveryFixtureAndItsProtectedCopy)
{
    Counts counts;
    int files = 0;
    for (const fs::path& path : FixtureFiles())
    {
        const std::string name = path.string();
        const std::string bytes = Read(path);
        ExpectAgreement(name, bytes, counts, false);
        // The file as protect writes it, read again: a second run.
        const std::unique_ptr<Opened> opened = Open(name, bytes);
        if (opened == nullptr)
            continue;
        ++files;
        const Protection protection = opened->file->Protect(nullptr);
        ExpectAgreement(name, ApplyEdits(opened->page.Bytes, protection.Edits), counts, true);
    }
    // The fast paths are taken, not only sound: many files and second runs are spared the work.
    EXPECT_GT(files, 40);
    EXPECT_GT(counts.CheckSpared, files);
    EXPECT_GT(counts.ProtectSpared, files / 4);
    EXPECT_GT(counts.SecondRunsSpared, files / 4);
}

struct FormCase
{
    const char* Name; // its kind by its extension
    std::string Bytes;
    int Lowest; // the lowest level that finds the address
};

// Each form that levels 0 to 2 decode, in the kind that decodes it: found from its level on, and
// the byte test says "maybe" from there and "no" below it.
TEST(FastPath, EachFormCountsFromTheLevelThatDecodesIt)
{
    const auto feed = [](const std::string& description) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><item><description>" +
               description + "</description></item></channel></rss>\n";
    };
    const std::vector<FormCase> cases = {
        {"page.html", "<p>a@b.de</p>", 0},
        {"page.html", "<p>a&#64;b.de</p>", 1},
        {"page.html", "<p>a&#0064b.de</p>", 1},
        {"page.html", "<p>a&#x40;b.de</p>", 1},
        {"page.html", "<p>a&#X00040;b.de</p>", 1},
        {"page.html", "<p>a&commat;b.de</p>", 1},
        {"page.html", "<a href=\"mailto:a%40b.de\">x</a>", 2},
        {"page.html", "<a href=\"mailto:a&#37;40b.de\">x</a>", 2},
        {"page.html", "<a href=\"mailto:a&percnt;40b.de\">x</a>", 2},
        {"page.html", "<a href=\"mailto:a&#x25;40b.de\">x</a>", 2},
        {"script.js", "var a = 'x\\x40y.de';", 1},
        {"script.js", "var a = 'x\\u0040y.de';", 1},
        {"script.js", "var a = 'x\\u{000040}y.de';", 1},
        {"script.js", "var a = 'x\\100y.de';", 1},
        {"script.js", "var a = 'mailto:x\\x2540y.de';", 2},
        {"script.js", "var a = 'mailto:x\\045\\640y.de';", 2},
        {"script.js", "var a = 'mailto:x%40y.de';", 2},
        {"style.css", "a::after { content: 'x\\40 y.de'; }", 1},
        {"style.css", "a::after { content: 'x\\000040y.de'; }", 1},
        {"index.json", "{\"a\": \"x\\u0040y.de\"}", 1},
        {"index.json", "{\"a\": \"mailto:x\\u002540y.de\"}", 2},
        {"notes.txt", "mailto:x%40y.de", 2},
        {"feed.xml", feed("&lt;p&gt;x&#64;y.de&lt;/p&gt;"), 0},
        {"feed.xml", feed("&lt;p&gt;x&amp;#64;y.de&lt;/p&gt;"), 1},
        {"feed.xml", feed("<![CDATA[<p>x&#64;y.de</p>]]>"), 1},
        {"feed.xml", feed("&lt;p&gt;x&#38;#64;y.de&lt;/p&gt;"), 1},
        {"feed.xml", feed("&lt;p&gt;x&amp;commat;y.de&lt;/p&gt;"), 1},
    };
    for (const FormCase& c : cases)
    {
        const std::unique_ptr<Opened> opened = Open(c.Name, c.Bytes);
        ASSERT_NE(opened, nullptr) << c.Bytes;
        for (const Level level : {Level::RawSource, Level::References, Level::MailtoEscapes})
        {
            const bool found = !opened->file->Check(level).empty();
            EXPECT_EQ(found, Number(level) >= c.Lowest) << c.Name << " " << c.Bytes << " at level " << Number(level);
            EXPECT_EQ(opened->file->MayFind(level), Number(level) >= c.Lowest)
                << c.Name << " " << c.Bytes << " at level " << Number(level);
        }
        EXPECT_TRUE(opened->file->MayFind(Level::TextContent)) << "level 3 and up are never spared";
    }
}

// protect's local reading of the hrefs: a page with a mailto: href that protect would rewrite
// is never spared; one whose every href is already written as protect writes it is.
TEST(FastPath, ProtectIsSparedOnlyWhereEveryMailtoHrefIsWrittenAsItWritesIt)
{
    const std::string scheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";
    const std::string written = tarnwerk::EncodeCharRefs("a@b.de");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<a href=\"" + scheme + written + "\">x</a>", false},
        {"<a href=\"/seite1.html\">x</a><a href='https://b.de/'>y</a>", false},
        {"<a href=\"" + scheme + written + "\">" + written + "</a>", false},
        {"<a href=\"mailto:?subject=Hallo\">x</a>", true},
        {"<a HREF = 'mailto:a%40b.de'>x</a>", true},
        {"<a href=mailto:a%40b.de>x</a>", true},
        {"<a href=\"&#109;ailto:a%40b.de\">x</a>", true},
        {"<a href=\" mailto:x\">x</a>", true},
        {"<a href=\"&#32;" + scheme + written + "\">x</a>", false},
        {"<p>a@b.de</p>", true},
        {"<p>rita<span>&#46;</span>rest<span>&#64;</span>example<span>&#46;</span>org</p>", true},
        {"<p><b>kontakt</b>@<b>example.com</b></p>", true},
        {"<p>kontakt<span>&#X0040</span>example.com</p>", true},
        {"<p>it&#039;s <b>&#0;</b> &#640; &#x4000;</p>", false},
        {"<p><b>kontakt</b>" + written + "</p>", false},
    };
    for (const auto& [bytes, changes] : cases)
    {
        const std::unique_ptr<Opened> opened = Open("page.html", bytes);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(!opened->file->Protect(nullptr).Edits.empty(), changes) << bytes;
        EXPECT_EQ(opened->file->MayChange(nullptr), changes) << bytes;
    }
}

// The charset declaration read plainly agrees with the parse, on the fixture pages and on the
// beginnings where a plain reading could go wrong.
TEST(FastPath, CharsetDeclarationReadPlainlyAsTheParseReadsIt)
{
    const std::string padding(1000, ' ');
    std::vector<std::string> pages = {
        "<meta charset=\"utf-8\">",
        "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"windows-1252\"><title>x</title>",
        "<META CHARSET=Windows-1252>",
        "<meta charset=\" Latin1 \">",
        "<meta name=\"viewport\" content=\"width=device-width\"><meta charset=\"windows-1252\">",
        "<meta charset=\"\"><meta charset=\"windows-1252\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
        "<meta charset=\"utf-8\" charset=\"windows-1252\">",
        "<meta charset=\"shift_jis\">",
        "<!-- <meta charset=\"windows-1252\"> --><meta charset=\"utf-8\">",
        "<!--><meta charset=\"windows-1252\"><!-- --><meta charset=\"utf-8\">",
        "<!---><meta charset=\"windows-1252\">--><meta charset=\"utf-8\">",
        "<!-- a --!><meta charset=\"windows-1252\"> --><meta charset=\"utf-8\">",
        "<title>x</title><meta charset=\"windows-1252\">",
        "<script><meta charset=\"windows-1252\"></script><meta charset=\"utf-8\">",
        "<metadata charset=\"windows-1252\"><meta charset=\"utf-8\">",
        "<meta charset=\"utf&#45;8\">",
        "<meta charset='windows-1252'>",
        "<meta/charset=windows-1252>",
        "x<meta charset=\"windows-1252\">",
        "<?xml version=\"1.0\"?><meta charset=\"windows-1252\">",
        "<meta charset=\"windows-1252\"",
        "<!doctype html><meta charset = \"windows-1252\" >",
        "<html><head><meta name=a><body><meta charset=windows-1252>",
        "<head title=\"<meta charset=windows-1252>\"><meta charset=\"utf-8\">",
        padding + "<meta charset=\"windows-1252\">",
        padding + "<!-- --><meta name=\"x\"><p>" + padding + "<meta charset=\"windows-1252\">",
        "<p>" + padding + padding + "<meta charset=\"windows-1252\">",
    };
    for (const fs::path& path : FixtureFiles())
    {
        if (path.extension() == ".html")
            pages.push_back(Read(path));
    }
    for (const std::string& page : pages)
    {
        const CharsetDeclaration plain = FindCharsetDeclaration(page, true);
        const CharsetDeclaration parsed = FindCharsetDeclaration(page, false);
        EXPECT_TRUE(plain == parsed) << page.substr(0, 200) << ": \"" << plain.Label << "\" at " << plain.Offset
                                     << " against \"" << parsed.Label << "\" at " << parsed.Offset;
    }
}

} // namespace
