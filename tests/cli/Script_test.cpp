#include "cli/levels/Script.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::DecodeScriptEscapes;
using tarnwerk::cli::FoldScriptConstants;
using tarnwerk::cli::MappedText;
using tarnwerk::cli::ReadScriptEscape;

// The folded constants joined by "|", and the offset where the one holding marker begins.
std::string Constants(const std::string& script)
{
    std::string joined;
    for (const MappedText& constant : FoldScriptConstants(script, 0))
        joined += constant.Text + "|";
    return joined;
}

bool Holds(const std::string& script, const std::string& wanted)
{
    for (const MappedText& constant : FoldScriptConstants(script, 0))
    {
        if (constant.Text.find(wanted) != std::string::npos)
            return true;
    }
    return false;
}

TEST(FoldScriptConstants, WorksOutTheFormsHarvestersFold)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string script;
        bool found; // whether some constant holds a@b.de
    } rows[] = {
        {"one literal", "x = 'a@b.de';", true},
        {"joined literals", "x = 'a' + '@' + 'b.de';", true},
        {"variables joined", "var l = 'a', d = 'b.de'; w(l + '@' + d);", true},
        {"let and const", "let l = 'a'; const d = \"b.de\"; w(l + \"@\" + d);", true},
        {"+= appends", "var s = 'a'; s += '@b.de';", true},
        {"hex escape", "w('a\\x40b.de');", true},
        {"unicode escapes, short and braced", "w('\\u0061\\u{40}b.de');", true},
        {"legacy octal escape", "w('a\\100b.de');", true},
        {"escaped quote and line continuation", "w('a\\\n@b.de\\'');", true},
        {"template string with substitutions", "var d = 'b'; w(`a@${d}.${'de'}`);", true},
        {"String.fromCharCode with decimal and hex", "w(String.fromCharCode(97, 0x40, 98, 46, 100, 101));", true},
        {"fromCharCode joined with a literal", "w(String.fromCharCode(97,64) + 'b.de');", true},
        {"parentheses", "w(('a' + '@') + ('b' + '.de'));", true},
        {"old inline script comments", "<!--\nvar l = 'a';\nw(l + '@b.de');\n//-->", true},
        {"--> at the start of a line is a comment", "var l = 'a';\n --> w('no')\nw(l + '@b.de');", true},
        {"a line comment is not read", "// w('a@b.de')\n", false},
        {"a block comment is not read", "/* 'a@b.de' */", false},
        {"an unknown part ends the join", "w('a@' + user() + 'b.de');", false},
        {"a variable reassigned from unknown code is no longer known", "var d = 'b.de'; d = f(); w('a@' + d);", false},
        {"a member call on a constant is not folded", "var l = 'a'; w(l.toUpperCase() + '@b.de');", false},
        {"a member call on a literal makes another value", "var l = 'a'.split('').reverse(); w(l + '@b.de');", false},
        {"nor does one on a later operand", "w('x' + 'a'.repeat(1) + '@b.de');", false},
        {"a regular expression literal is no string", "var r = /'a@b.de'/; w(r);", false},
        {"division is no regular expression", "var n = 4 / 2; w('a' + '@b.de' /1);", true},
        {"nothing runs: a function's body is still read", "function f() { return 'a' + '@b.de'; }", true},
        // A folded mailto: URL is read as a link's URL, its %HH escapes decoded (%61 is "a", %40 "@").
        {"an escaped letter in a folded mailto: URL", "w('mailto:x@y.de?cc=%61' + '@b.de');", true},
        {"an escaped @ in a folded mailto: URL", "var u = 'mailto:a' + '%40b.de'; w(u);", true},
        {"upper-case scheme", "w('MAILTO:a%40b.de');", true},
        {"escapes outside a mailto: URL stay as written", "w('a%40b.de');", false},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(Holds(row.script, "a@b.de"), row.found) << row.source << "; constants: " << Constants(row.script);
}

// Every form of escape a script's string has, read by the one reader: what it stands for and how
// many bytes it takes. A script file read whole (level 1) and an inline script's string (level 4)
// read each the same.
TEST(ReadScriptEscape, EveryFormOfEscape)
{
    // clang-format off
    struct Row
    {
        const char* form;
        std::string escape; // its backslash first, then what follows it in the source
        std::string value;  // UTF-8
        std::size_t taken;
    } rows[] = {
        {"newline", "\\n", "\n", 2},
        {"carriage return", "\\r", "\r", 2},
        {"tab", "\\t", "\t", 2},
        {"backspace", "\\b", "\b", 2},
        {"form feed", "\\f", "\f", 2},
        {"vertical tab", "\\v", "\v", 2},
        {"NUL", "\\0x", std::string(1, '\0'), 2},
        {"octal, one digit", "\\7x", "\x07", 2},
        {"octal, two digits", "\\40x", " ", 3},
        {"octal, three digits", "\\100y", "@", 4},
        {"octal stops at \\377", "\\400", " ", 3},
        {"octal \\377 is the last", "\\3777", "\xC3\xBF", 4},
        {"8 and 9 are no octal digits", "\\8", "8", 2},
        {"hex", "\\x40y", "@", 4},
        {"hex upper case", "\\x4A", "J", 4},
        {"hex with one digit is the letter", "\\x4g", "x", 2},
        {"four hex digits", "\\u0040", "@", 6},
        {"four hex digits beyond ASCII", "\\u00e9", "\xC3\xA9", 6},
        {"three hex digits are the letter", "\\u004", "u", 2},
        {"braced, one digit", "\\u{9}", "\t", 5},
        {"braced, leading zeros past eight digits", "\\u{0000000040}", "@", 14},
        {"braced beyond the BMP", "\\u{1F600}", "\xF0\x9F\x98\x80", 9},
        {"braced past U+10FFFF is the letter", "\\u{110000}", "u", 2},
        {"braced and empty is the letter", "\\u{}", "u", 2},
        {"braced and unclosed is the letter", "\\u{40", "u", 2},
        {"surrogate pair of two escapes", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80", 12},
        {"surrogate pair, the low one braced", "\\uD83D\\u{DE00}", "\xF0\x9F\x98\x80", 14},
        {"lone high surrogate", "\\uD83Dx", "\xEF\xBF\xBD", 6},
        {"lone low surrogate", "\\uDE00", "\xEF\xBF\xBD", 6},
        {"high surrogate before no low one", "\\uD83D\\u0040", "\xEF\xBF\xBD", 6},
        {"line continuation, LF", "\\\nq", "", 2},
        {"line continuation, CR", "\\\rq", "", 2},
        {"line continuation, CR LF", "\\\r\nq", "", 3},
        {"line continuation, U+2028", "\\\xE2\x80\xA8q", "", 4},
        {"line continuation, U+2029", "\\\xE2\x80\xA9q", "", 4},
        {"quote", "\\'", "'", 2},
        {"backslash", "\\\\", "\\", 2},
        {"any other character is itself", "\\@", "@", 2},
        {"a character beyond ASCII is itself, whole", "\\\xC3\xA9", "\xC3\xA9", 3},
        {"a backslash that ends the text", "\\", "", 1},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.form);
        MappedText out;
        EXPECT_EQ(ReadScriptEscape(row.escape, 0, 7, out), row.taken);
        EXPECT_EQ(out.Text, row.value);
        EXPECT_EQ(out.Offsets, std::vector<std::uint32_t>(row.value.size(), 7)) << "every byte at the backslash";
        if (row.taken == 1)
            continue; // a backslash before the closing quote would escape it
        // As a script file is read whole and as an inline script's string is: the same text.
        const std::string escape = row.escape.substr(0, row.taken);
        EXPECT_EQ(DecodeScriptEscapes(escape + "z", 0).Text, row.value + "z");
        const std::vector<MappedText> constants = FoldScriptConstants("w('" + escape + "z');", 0);
        ASSERT_FALSE(constants.empty());
        EXPECT_EQ(constants.front().Text, row.value + "z");
    }
}

TEST(FoldScriptConstants, EachCharacterStandsWhereItsSourceBegins)
{
    // "a" at 9, the escape \x40 at 17, "b" at 26 (all inside the script text that begins at 100).
    const std::string script = "var l = 'a'; w(l + '\\x40' + 'b');";
    const std::vector<MappedText> constants = FoldScriptConstants(script, 100);
    const MappedText* joined = nullptr;
    for (const MappedText& c : constants)
    {
        if (c.Text == "a@b")
            joined = &c;
    }
    ASSERT_NE(joined, nullptr) << Constants(script);
    EXPECT_EQ(joined->Offsets, (std::vector<std::uint32_t>{109, 120, 129}));
}

TEST(FoldScriptConstants, SurvivesBrokenScripts)
{
    // Each ends in the middle of something; the reader stops without reading past the end.
    for (const std::string script : {"'unterminated", "`a${", "String.fromCharCode(", "x = (", "'\\", "'\\u{110000}'",
                                     "/* open", "var", "a +=", "`${`${'x'}`}`", "}}}`", "/[/]/"})
        FoldScriptConstants(script, 0);
    EXPECT_EQ(Constants("`${`${'x'}y`}z`"), "x|xy|xyz|");
}

// A string doubled sixty times would need an exabyte: the folder stops at its limits, having
// found the address on the way.
TEST(FoldScriptConstants, DoublingStopsAtTheLimit)
{
    std::string script = "var s = 'a@b.de ';";
    for (int i = 0; i < 60; ++i)
        script += " s += s; w(s);";
    std::size_t total = 0;
    for (const MappedText& constant : FoldScriptConstants(script, 0))
        total += constant.Text.size();
    EXPECT_LT(total, std::size_t{64} << 20) << "bytes folded";
    EXPECT_TRUE(Holds(script, "a@b.de a@b.de"));
}

} // namespace
