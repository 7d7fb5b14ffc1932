/*
 * Checks the conversion of UTF-8 text to decimal character references, one per code point. Two
 * tables cover accepted texts and refused ones, where the result carries a status, an offset and a
 * code point instead of text. A last test takes each scalar value through AppendUtf8, DecodeUtf8At
 * and EncodeCodePointRefs in turn, so the three must agree with one another.
 */
#include "encoder/CodePoints.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using tarnwerk::AppendUtf8;
using tarnwerk::CodePointRefs;
using tarnwerk::CodePointStatus;
using tarnwerk::DecodeUtf8At;
using tarnwerk::EncodeCodePointRefs;
using namespace std::string_literals;

TEST(EncodeCodePointRefs, Examples)
{
    // clang-format off
    struct Row
    {
        const char* source;
        // The row with byte 0 needs the s suffix, which keeps the literal's full length; a plain
        // literal would end at the NUL.
        std::string text;
        // The decimal code point, not the byte values: C5 82 carries the bits 5 and 2, and 5 * 64
        // + 2 = 322.
        std::string expected;
    } rows[] = {
        {"empty text", "", ""},
        {"ASCII as EncodeCharRefs writes it", "abc", "&#97;&#98;&#99;"},
        {"byte 0", "a\0b"s, "&#97;&#0;&#98;"},
        {"l-stroke U+0142 is one reference, not two", "\xC5\x82", "&#322;"},
        {"euro sign U+20AC", "\xE2\x82\xAC", "&#8364;"},
        {"a-umlaut U+00E4 (Windows-1252 writes the same number)", "\xC3\xA4", "&#228;"},
        {"U+00A0, the first code point after the C1 controls", "\xC2\xA0", "&#160;"},
        {"U+007F, the last before them", "\x7F", "&#127;"},
        {"four-byte sequence, U+1F600", "\xF0\x9F\x98\x80", "&#128512;"},
        {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", "&#1114111;"},
        {"Cyrillic domain", "\xD1\x80\xD1\x84", "&#1088;&#1092;"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const CodePointRefs refs = EncodeCodePointRefs(row.text);
        EXPECT_EQ(refs.Status, CodePointStatus::Ok) << row.source;
        EXPECT_EQ(refs.Text, row.expected) << row.source;
    }
}

TEST(EncodeCodePointRefs, ErrorsAreValuesWithTheirOffset)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string text;
        CodePointStatus status;
        // Where the faulty sequence starts, not where it breaks: "abc" followed by a cut E2 82
        // reports 3, although the text ends at 5.
        std::size_t offset;
        // Filled in for a C1 control, which decodes properly but is refused; invalid UTF-8 yields
        // no code point and leaves 0.
        char32_t codePoint;
    } rows[] = {
        {"a lone continuation byte", "ab\x80"s, CodePointStatus::InvalidUtf8, 2, 0},
        {"Windows-1252 a-umlaut is no UTF-8", "x\xE4y", CodePointStatus::InvalidUtf8, 1, 0},
        {"overlong slash C0 AF", "\xC0\xAF", CodePointStatus::InvalidUtf8, 0, 0},
        {"overlong three-byte form of U+007F", "\xE0\x81\xBF", CodePointStatus::InvalidUtf8, 0, 0},
        {"surrogate U+D800 in UTF-8", "ok\xED\xA0\x80", CodePointStatus::InvalidUtf8, 2, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", CodePointStatus::InvalidUtf8, 0, 0},
        {"sequence cut at the end", "abc\xE2\x82", CodePointStatus::InvalidUtf8, 3, 0},
        {"C1 control U+0080 (a browser reads &#128; as the euro sign)", "a\xC2\x80", CodePointStatus::C1Control, 1, 0x80},
        {"C1 control U+009F, the last", "\xC2\x9F", CodePointStatus::C1Control, 0, 0x9F},
        {"the first fault wins", "\xC2\x85\xFF", CodePointStatus::C1Control, 0, 0x85},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const CodePointRefs refs = EncodeCodePointRefs(row.text);
        EXPECT_EQ(refs.Status, row.status) << row.source;
        EXPECT_EQ(refs.ErrorOffset, row.offset) << row.source;
        EXPECT_EQ(refs.CodePoint, row.codePoint) << row.source;
        // Holds even when good characters come before the fault, as in "ab\x80": the result is all
        // or nothing.
        EXPECT_EQ(refs.Text, "") << row.source << ": nothing is written on an error";
    }
}

// Every scalar value: written by AppendUtf8, read back by DecodeUtf8At, encoded as its own number
// (or refused as a C1 control).
TEST(EncodeCodePointRefs, EveryScalarValueRoundTrips)
{
    for (char32_t value = 0; value <= 0x10FFFF; ++value)
    {
        // Surrogates are not scalar values and have no valid UTF-8 form, so they cannot make the
        // round trip.
        if (value >= 0xD800 && value <= 0xDFFF)
            continue;
        std::string utf8;
        AppendUtf8(utf8, value);
        // Starts outside the Unicode range, so a decoder that left it unset would fail for each
        // value; starting at 0 would hide that for U+0000.
        char32_t read = 0xFFFFFFFF;
        // The return value is the number of bytes read, which must be the whole string. ASSERT
        // ends the test at the first failure rather than reporting up to a million.
        ASSERT_EQ(DecodeUtf8At(utf8, 0, read), utf8.size()) << "U+" << std::hex << value;
        ASSERT_EQ(read, value);
        const CodePointRefs refs = EncodeCodePointRefs(utf8);
        if (value >= 0x80 && value <= 0x9F)
        {
            ASSERT_EQ(refs.Status, CodePointStatus::C1Control) << "U+" << std::hex << value;
            // A refused value has no text to compare.
            continue;
        }
        ASSERT_EQ(refs.Status, CodePointStatus::Ok) << "U+" << std::hex << value;
        ASSERT_EQ(refs.Text, "&#" + std::to_string(value) + ";");
    }
}

} // namespace
