/*
 * Checks the seven-line script block of BuildJavaScriptSnippet, first as exact text and then by
 * reading it back the way a browser would. Only lines[2], lines[3] and lines[4] carry typed text:
 * the two values and the write call that joins them. Which escapes apply depends on the place,
 * since prefix and domain pass through a script literal and then an href, while the name passes
 * through a script literal and becomes markup. The last test follows that path in order, from
 * ReadVarLine over EvaluateWriteLine to ReadWrittenLink, each step needing the result of the one
 * before.
 */
#include "encoder/JavaScriptSnippet.h"

#include "ScriptReader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using tarnwerk::BuildJavaScriptSnippet;
using tarnwerk::test::EvaluateWriteLine;
using tarnwerk::test::ReadQuotedAttributeValue;
using tarnwerk::test::ReadVarLine;
using tarnwerk::test::ReadWrittenLink;

// The fixed start of lines[4], up to the end of the opening tag; what follows it is the link text.
// The "@" is a literal of its own, so the full address comes together only when the script runs.
const std::string kWriteHead = "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">";

TEST(BuildJavaScriptSnippet, SevenLinesSpelledOut)
{
    const auto lines = BuildJavaScriptSnippet("kontakt@example.com", "?subject=Hallo%20Welt", false, "");
    const std::array<std::string, 7> expected = {
        "<script language=\"JavaScript\">",
        "<!--",
        "   var prefix =\"kontakt\";",
        "   var domain =\"example.com?subject=Hallo%20Welt\";",
        "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">'+prefix+'</a>');",
        "//-->",
        "</script>",
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

// Plain text goes into the literals unchanged; the rows say which rule each one shows.
// (A second "@" is the one exception: it is hidden from page scanners, see the next test.)
TEST(BuildJavaScriptSnippet, SplitAndLinkText)
{
    // clang-format off
    struct Row
    {
        const char* source;
        const char* address;
        const char* subjectQuery;
        bool nameEnabled;
        const char* name;
        const char* prefix;
        // All that follows the first "@", or the whole address if there is none, with the subject
        // query appended. A further "@" is written as an escape: "a@b@c" gives the prefix a and
        // the domain b\x40c.
        const char* domain;
        // Without a name this is '+prefix+', whose first quote closes the literal before it and
        // whose last quote opens the one that holds "</a>". A name simply continues the open
        // literal.
        const char* linkText;
    } rows[] = {
        {"no @: empty prefix, whole address as domain", "abc", "", false, "", "", "abc", "'+prefix+'"},
        {"leading @: empty prefix", "@abc", "", false, "", "", "abc", "'+prefix+'"},
        {"split at the first of two @", "a@b@c", "", false, "", "a", "b\\x40c", "'+prefix+'"},
        {"trailing @: empty domain", "a@", "", false, "", "a", "", "'+prefix+'"},
        {"subject follows the domain", "a@b", "?subject=x%20y", false, "", "a", "b?subject=x%20y", "'+prefix+'"},
        {"name with blanks as typed", "a@b", "", true, " Mr. Example ", "a", "b", " Mr. Example "},
        {"name ignored when switched off", "a@b", "", false, "Name", "a", "b", "'+prefix+'"},
        {"a blank and high bytes are not escaped", "a b\xE4@c", "", true, "\xFC\t", "a b\xE4", "c", "\xFC\t"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        const auto lines = BuildJavaScriptSnippet(row.address, row.subjectQuery, row.nameEnabled, row.name);
        EXPECT_EQ(lines[2], "   var prefix =\"" + std::string(row.prefix) + "\";");
        EXPECT_EQ(lines[3], "   var domain =\"" + std::string(row.domain) + "\";");
        EXPECT_EQ(lines[4], kWriteHead + row.linkText + "</a>');");
    }
}

// Typed text that would end a literal, the script element or the href that the script writes is
// escaped, and every typed "@"; nothing else.
TEST(BuildJavaScriptSnippet, EscapesWhatWouldEndALiteral)
{
    // clang-format off
    struct Row
    {
        const char* source;
        // Ends up in double-quoted literals and then in a double-quoted href. A typed double quote
        // therefore becomes &quot;, which neither of the two takes for its end, while an
        // apostrophe needs no escape.
        const char* address;
        const char* subjectQuery;
        // Ends up in a single-quoted literal, so here the apostrophe is escaped. The value is
        // written as markup between the tags, where a double quote ends nothing and "&" may start
        // a reference the user typed.
        const char* name;
        const char* line3;
        const char* line4;
        // Starts at the escaped quote that closes the href; the check puts the fixed beginning of
        // the line before it.
        const char* line5;
    } rows[] = {
        {"apostrophe in the name", "a@b", "", "O'Brien", "   var prefix =\"a\";", "   var domain =\"b\";",
         "\\\">O\\'Brien</a>');"},
        {"apostrophe in the address stays: its literals are double-quoted", "o'b@c'd", "", "n",
         "   var prefix =\"o'b\";", "   var domain =\"c'd\";", "\\\">n</a>');"},
        {"double quote in the address as &quot;, backslash doubled", "a\"\\@b\\\"", "", "n",
         "   var prefix =\"a&quot;\\\\\";", "   var domain =\"b\\\\&quot;\";", "\\\">n</a>');"},
        {"& in address and subject as &amp;, as the character-reference pages' href reads", "r&d@b",
         "?subject=a&body=c", "n", "   var prefix =\"r&amp;d\";", "   var domain =\"b?subject=a&amp;body=c\";",
         "\\\">n</a>');"},
        {"typed references stay text: each byte is escaped once", "&quot;\"&@&amp;", "", "n",
         "   var prefix =\"&amp;quot;&quot;&amp;\";", "   var domain =\"&amp;amp;\";", "\\\">n</a>');"},
        {"@ in domain, subject and name as \\x40; a backslash before it doubles on its own", "a@b@c\\@d",
         "?subject=x@y", "me@here \\@", "   var prefix =\"a\";", "   var domain =\"b\\x40c\\\\\\x40d?subject=x\\x40y\";",
         "\\\">me\\x40here \\\\\\x40</a>');"},
        {"a typed \\x40 is text: its backslash doubles", "a@b", "", "\\x40", "   var prefix =\"a\";",
         "   var domain =\"b\";", "\\\">\\\\x40</a>');"},
        {"double quote and & stay in the name, which is markup; backslash doubles", "a@b", "", "x\"y\\&z",
         "   var prefix =\"a\";", "   var domain =\"b\";", "\\\">x\"y\\\\&z</a>');"},
        {"</ in address, subject and name", "</script>@</b", "?subject=</x", "</script>",
         "   var prefix =\"<\\/script>\";", "   var domain =\"<\\/b?subject=<\\/x\";",
         "\\\"><\\/script></a>');"},
        {"< and / apart are left alone", "a/<@b", "", "/<", "   var prefix =\"a/<\";", "   var domain =\"b\";",
         "\\\">/<</a>');"},
        {"CR and LF would break the literal and the line", "a\r@b\n", "", "x\r\ny", "   var prefix =\"a\\r\";",
         "   var domain =\"b\\n\";", "\\\">x\\r\\ny</a>');"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        const auto lines = BuildJavaScriptSnippet(row.address, row.subjectQuery, true, row.name);
        EXPECT_EQ(lines[2], row.line3);
        EXPECT_EQ(lines[3], row.line4);
        EXPECT_EQ(lines[4], "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'" + std::string(row.line5));
    }
}

// Read as a browser reads them (the literals by its JavaScript parser, the link they write by its HTML
// parser), the script links to exactly what was typed, and its source holds no typed "@".
TEST(BuildJavaScriptSnippet, LiteralsReadBackAsTyped)
{
    // clang-format off
    struct Row
    {
        // Must hold no "@": the address is split at its first one, so the rest of such a local
        // part would move into the domain and the comparison with this field would fail. The
        // domain may hold several.
        std::string local;
        std::string domain;
        std::string subjectQuery;
        bool nameEnabled;
        std::string name;
    } rows[] = {
        {"kontakt", "example.com", "", true, "O'Brien"},
        {"o'\"\\x", "d\\'\"", "?subject=it's%20\"quoted\"&body=\\", true, "'\"\\''\\\\"},
        {"</script><script>", "</SCRIPT>", "?subject=</script>", true, "</script></a>"},
        {"\\", "\\", "", true, "\\"},
        {"a\r\nb", "\n", "?subject=\r", true, "\r\n"},
        {"'+prefix+'", "x", "", false, "ignored'"},
        {"r&d", "a&amp;b&quot;@c@", "?subject=&lt;&#64;&body=x@y", true, "kontakt@example.com"},
        {"\\x40\\\"\\&", "@\\@\\\\@", "?subject=\\x40", true, "\\@@\\x40&quot;"},
        {"&quot;", "&&\"\"", "", false, ""},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const std::string address = row.local + "@" + row.domain;
        SCOPED_TRACE(address + " / " + row.name);
        const auto lines = BuildJavaScriptSnippet(address, row.subjectQuery, row.nameEnabled, row.name);
        // ReadVarLine undoes the script escapes only. For the local part r&d the value is still
        // r&amp;d, and ReadQuotedAttributeValue then turns it into r&d.
        const auto prefix = ReadVarLine(lines[2], "prefix");
        const auto domain = ReadVarLine(lines[3], "domain");
        ASSERT_TRUE(prefix) << lines[2];
        ASSERT_TRUE(domain) << lines[3];
        // The two values go into the href that line 5 writes.
        EXPECT_EQ(ReadQuotedAttributeValue(*prefix), row.local);
        EXPECT_EQ(ReadQuotedAttributeValue(*domain), row.domain + row.subjectQuery);
        // Takes the values with their HTML references still in them, as the script joins them.
        // ReadWrittenLink decodes the href afterwards; values decoded beforehand would be decoded
        // twice, or rejected for a bare "&" or a double quote.
        const auto written = EvaluateWriteLine(lines[4], *prefix, *domain);
        ASSERT_TRUE(written) << lines[4];
        const auto link = ReadWrittenLink(*written);
        ASSERT_TRUE(link) << *written;
        EXPECT_EQ(link->href, "mailto:" + address + row.subjectQuery);
        // Without a name the script writes the prefix value, whose &amp; and &quot; read as typed in
        // text as well.
        EXPECT_EQ(link->text, row.nameEnabled ? row.name : *prefix);
        // The local part &quot; shows the difference: its prefix value is &amp;quot;, which is
        // also the link text and reads as &quot; again.
        if (!row.nameEnabled)
            EXPECT_EQ(ReadQuotedAttributeValue(link->text), row.local);
        for (std::size_t i = 2; i < 5; ++i)
        {
            std::string line = lines[i];
            // The write line has a "</a>" and an "@" of its own. They are cut from the copy so
            // that the two searches below can only meet typed text.
            if (i == 4)
            {
                line.erase(line.size() - 7, 4);  // the fixed "</a>" before "');"
                line.erase(line.find("'@'"), 3); // the fixed "@" that joins prefix and domain
            }
            EXPECT_EQ(line.find("</"), std::string::npos) << line;
            EXPECT_EQ(line.find('@'), std::string::npos) << line;
        }
    }
}

} // namespace
