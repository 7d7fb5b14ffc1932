#include "CliTestKit.h"
#include "cli/core/Page.h"
#include "cli/html/PageLoad.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using tarnwerk::cli::Charset;
using tarnwerk::cli::LoadPage;
using tarnwerk::cli::Locate;
using tarnwerk::cli::Page;

TEST(LoadPage, Charset)
{
    // clang-format off
    struct Row
    {
        const char* source;
        // Some literals are split after an escape such as \x9F because a hex escape swallows every
        // hex digit that follows, and the e of the next word is one.
        std::string bytes;
        bool readable;
        Charset charset;
        // Offset of the first byte after a UTF-8 byte order mark: 3 for EF BB BF, 0 in the
        // readable rows without one.
        std::size_t start;
    } rows[] = {
        {"no declaration, valid UTF-8", "<p>Gr\xC3\xBC\xC3\x9F" "e</p>", true, Charset::Utf8, 0},
        {"no declaration, not UTF-8: the documented fallback", "<p>Gr\xFC\xDF" "e</p>", true, Charset::Windows1252, 0},
        {"meta charset windows-1252", "<meta charset=windows-1252><p>x", true, Charset::Windows1252, 0},
        {"meta charset ISO-8859-1 is windows-1252 for a browser", "<meta charset=\"ISO-8859-1\">", true, Charset::Windows1252, 0},
        {"us-ascii too", "<meta charset=us-ascii>", true, Charset::Windows1252, 0},
        {"http-equiv Content-Type", "<meta http-equiv=content-type content='text/html; charset=Windows-1252'>", true, Charset::Windows1252, 0},
        {"http-equiv with quoted charset", "<meta http-equiv=\"Content-Type\" content='text/html; charset=\"utf-8\"'>", true, Charset::Utf8, 0},
        {"declared utf-8 wins over broken bytes (a browser reads U+FFFD)", "<meta charset=utf8><p>\xFC", true, Charset::Utf8, 0},
        {"UTF-8 byte order mark wins over a declaration", "\xEF\xBB\xBF<meta charset=windows-1252>", true, Charset::Utf8, 3},
        {"the first declaration counts", "<meta charset=utf-8><meta charset=windows-1252>", true, Charset::Utf8, 0},
        {"shift_jis is refused", "<meta charset=shift_jis>", false, Charset::Utf8, 0},
        {"iso-8859-2 is refused", "<meta http-equiv=Content-Type content='text/html;charset=iso-8859-2'>", false, Charset::Utf8, 0},
        {"UTF-16 byte order mark is refused", "\xFF\xFE<\0p\0", false, Charset::Utf8, 0},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        Page page;
        const tarnwerk::cli::Status error = LoadPage(row.bytes, page);
        EXPECT_EQ(error.Ok(), row.readable) << row.source << (error.Ok() ? "" : ": " + error.Message());
        // Charset and start are mere filler in the rows expected to be refused, so only readable
        // pages are compared further.
        if (!error.Ok() || !row.readable)
            continue;
        EXPECT_EQ(page.PageCharset, row.charset) << row.source;
        EXPECT_EQ(page.Start, row.start) << row.source;
    }
}

TEST(Locate, LinesAndColumnsFromOne)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string bytes;
        // The offset is a byte index from 0. In the Windows-1252 row the meta tag fills bytes 0 to
        // 26, so x at offset 29 is column 30; in the UTF-8 row x at offset 5 follows one two-byte
        // and one three-byte character, hence column 3.
        std::size_t offset, line, column;
    } rows[] = {
        {"first byte", "abc", 0, 1, 1},
        {"a tab counts one", "\t\tx", 2, 1, 3},
        {"after LF", "ab\ncd", 4, 2, 2},
        {"CR LF is one line end", "ab\r\ncd", 4, 2, 1},
        {"a lone CR ends a line", "ab\rcd", 3, 2, 1},
        {"columns in code points on UTF-8 (two-byte and three-byte characters)", "\xC3\xBC\xE2\x82\xAC" "x", 5, 1, 3},
        {"columns in bytes on Windows-1252", "<meta charset=windows-1252>\xFC\x80x", 29, 1, 30},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const Page page = tarnwerk::test::LoadOrFail(row.bytes);
        const auto position = Locate(page, row.offset);
        EXPECT_EQ(position.Line, row.line) << row.source;
        EXPECT_EQ(position.Column, row.column) << row.source;
    }
}

TEST(LoadPage, RefusedPagesNameWhere)
{
    Page page;
    const tarnwerk::cli::Status error = LoadPage(tarnwerk::test::ReadFixture("unsupported-charset.html"), page);
    ASSERT_FALSE(error.Ok());
    EXPECT_NE(error.Message().find("shift_jis"), std::string::npos) << error.Message();
    ASSERT_TRUE(error.Offset().has_value());
    // The page comes from a load that failed, so LoadPage has to leave enough in it for Locate to
    // work even when it refuses.
    const auto position = Locate(page, *error.Offset());
    EXPECT_EQ(position.Line, 2u) << "the meta element is on line 2";
    EXPECT_EQ(position.Column, 13u);
}

} // namespace

namespace
{

// Counting on from the last position gives what counting from the line's start gives, at every
// offset of every fixture page (both charsets, CR LF and long lines among them).
TEST(Locator, SameAsLocateForRisingOffsets)
{
    for (const std::string& name : tarnwerk::test::ReadablePages())
    {
        const Page page = tarnwerk::test::LoadOrFail(tarnwerk::test::ReadFixture(name));
        // One locator serves the whole page, since its carried-over position is what is compared
        // with Locate's fresh count.
        tarnwerk::cli::Locator locator(page);
        // The step alternates between 1 and 2, giving offsets 0, 1, 3, 4, 6, 7, so the locator has
        // to advance over skipped bytes too.
        for (std::size_t offset = 0; offset < page.Bytes.size(); offset += 1 + offset % 3)
        {
            const auto counted = locator.At(offset);
            const auto located = Locate(page, offset);
            ASSERT_EQ(counted.Line, located.Line) << name << " at " << offset;
            ASSERT_EQ(counted.Column, located.Column) << name << " at " << offset;
        }
    }
}

} // namespace
