#include "cli/core/Text.h"
#include "encoder/CodePoints.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using tarnwerk::cli::CodePointToWindows1252;
using tarnwerk::cli::DecodeAttributeValue;
using tarnwerk::cli::DecodeMailtoEscapes;
using tarnwerk::cli::DecodeReferences;
using tarnwerk::cli::Identity;
using tarnwerk::cli::MappedText;
using tarnwerk::cli::Windows1252ToCodePoint;
using tarnwerk::cli::Windows1252ToUtf8;

// Flattens the offsets into one string, so that a mismatch prints the whole list at once. A space
// follows each number, the last one too, so expected strings end in a space; no offsets give an
// empty string.
std::string Offsets(const MappedText& text)
{
    std::string list;
    for (std::uint32_t offset : text.Offsets)
        list += std::to_string(offset) + " ";
    return list;
}

TEST(DecodeReferences, AsAnHtml5ParserDecodesText)
{
    // Expected values: the WHATWG "character reference state"; each decoded byte stands at the
    // "&" of its reference, plain bytes at their own offset.
    // clang-format off
    struct Row
    {
        // A label for the failure message, not input to the decoder.
        const char* source;
        std::string text;
        std::string decoded;
        // One number per decoded byte, not per character: "&copy 1" becomes a two-byte sign, a
        // space and a digit, hence "0 0 5 6 ".
        std::string offsets;
    } rows[] = {
        {"decimal", "a&#64;b", "a@b", "0 1 6 "},
        {"hex, either case of x", "&#x40;&#X41;", "@A", "0 6 "},
        {"semicolon may be missing", "&#64b", "@b", "0 4 "},
        {"named with semicolon", "&amp;x", "&x", "0 5 "},
        {"legacy name without semicolon", "&copy 1", "\xC2\xA9 1", "0 0 5 6 "},
        {"longest legacy prefix: &notit is &not + it", "&notit;", "\xC2\xACit;", "0 0 4 5 6 "},
        {"unknown name stays", "&bogus; &", "&bogus; &", "0 1 2 3 4 5 6 7 8 "},
        {"128 reads as the euro sign (Windows-1252)", "&#128;", "\xE2\x82\xAC", "0 0 0 "},
        {"129 has no Windows-1252 character and stays U+0081", "&#129;", "\xC2\x81", "0 0 "},
        {"0 gives U+FFFD", "&#0;", "\xEF\xBF\xBD", "0 0 0 "},
        {"a surrogate gives U+FFFD", "&#xD800;", "\xEF\xBF\xBD", "0 0 0 "},
        {"past U+10FFFF gives U+FFFD", "&#99999999999;", "\xEF\xBF\xBD", "0 0 0 "},
        {"no digits: not a reference", "&#;&#x;", "&#;&#x;", "0 1 2 3 4 5 6 "},
        {"a multi-character entity", "&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8", "0 0 0 0 0 "},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        // With base 0 the offsets are plain indexes into row.text. In "a&#64;b" the reference
        // fills bytes 1 to 5, so the @ maps to 1 and the b to 6.
        const MappedText decoded = DecodeReferences(Identity(row.text, 0));
        EXPECT_EQ(decoded.Text, row.decoded) << row.source;
        EXPECT_EQ(Offsets(decoded), row.offsets) << row.source;
    }
}

// Differs from DecodeReferences where a legacy name lacks its semicolon: before "=" or a letter
// the reference stays as written, so "&notit;" is unchanged here but loses its "&not" in the test
// above.
TEST(DecodeAttributeValue, AsABrowserReadsTheBytesOfAValue)
{
    // Expected values: the WHATWG tokenizer's attribute value states after the input stream's
    // preprocessing (newlines), with its rule for named references in attributes.
    // clang-format off
    struct Row
    {
        const char* source;
        // The literal "a\x01" "b" is split because a hex escape swallows all hex digits after it,
        // b included. The NUL row passes its length, since a string built from a bare pointer
        // would end at the NUL.
        std::string raw;
        std::string value;
    } rows[] = {
        {"C0 control kept",               std::string("a\x01" "b"),      std::string("a\x01" "b")},
        {"DEL kept",                      "a\x7F",                       "a\x7F"},
        {"C1 control kept",               "a\xC2\x81",                   "a\xC2\x81"},
        {"noncharacter U+FDD0 kept",      "\xEF\xB7\x90",                "\xEF\xB7\x90"},
        {"NUL read as U+FFFD",            std::string("a\0b", 3),        "a\xEF\xBF\xBD" "b"},
        {"CR LF and a lone CR as LF",     "a\r\nb\rc",                   "a\nb\nc"},
        {"reference to a control",        "&#1;&#127;",                  std::string("\x01\x7F")},
        {"named reference with ;",        "&copy;=",                     "\xC2\xA9="},
        {"legacy name before = kept",     "?a=1&copy=2",                 "?a=1&copy=2"},
        {"legacy name before a letter",   "&notit;",                     "&notit;"},
        {"legacy name before a space",    "&copy x",                     "\xC2\xA9 x"},
        {"C1 reference as Windows-1252",  "&#128;",                      "\xE2\x82\xAC"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(DecodeAttributeValue(row.raw), row.value) << row.source;
}

TEST(DecodeMailtoEscapes, OnlyInsideMailtoUrls)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string text;
        std::string decoded;
    } rows[] = {
        {"%40 in a mailto: URL", "href=\"mailto:a%40b.de\"", "href=\"mailto:a@b.de\""},
        {"scheme in capitals", "MailTo:x%40y.org", "MailTo:x@y.org"},
        {"outside a mailto: URL nothing changes", "a%40b.de mailto", "a%40b.de mailto"},
        {"the URL ends at a quote", "'mailto:a'%40b.de", "'mailto:a'%40b.de"},
        {"a broken escape stays", "mailto:%4g%4", "mailto:%4g%4"},
        {"two URLs, text around them", "x%41 <a href=mailto:a%40b>y</a> MAILTO:c%2Ed%20", "x%41 <a href=mailto:a@b>y</a> MAILTO:c.d "},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(DecodeMailtoEscapes(Identity(row.text, 0)).Text, row.decoded) << row.source;

    const MappedText mapped = DecodeMailtoEscapes(Identity("mailto:a%40b", 10));
    EXPECT_EQ(Offsets(mapped), "10 11 12 13 14 15 16 17 18 21 ") << "the @ stands at its %";
    EXPECT_EQ(Offsets(DecodeMailtoEscapes(Identity("ab mailto:%41", 5))), "5 6 7 8 9 10 11 12 13 14 15 ")
        << "the text before the URL keeps its offsets";
}

// Byte values double as offsets here: the input holds each byte once, in ascending order, so the
// byte at offset n is n.
TEST(Windows1252, EveryByteConvertsAndMapsBack)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all.push_back(static_cast<char>(byte));
    const auto converted = Windows1252ToUtf8(all);
    // The map also answers for the position just past the last UTF-8 byte, which gives the source
    // length.
    EXPECT_EQ(converted.Map.SourceOffset(static_cast<std::uint32_t>(converted.Utf8.size())), 256u) << "the end";
    // Each byte's first UTF-8 byte, and every byte of its sequence, stands at the byte.
    std::uint32_t utf8 = 0;
    // Walks the UTF-8 output by re-encoding each byte on its own; utf8 is where that byte's
    // sequence should start.
    for (std::uint32_t byte = 0; byte < 256; ++byte)
    {
        std::string one;
        tarnwerk::AppendUtf8(one, Windows1252ToCodePoint(static_cast<unsigned char>(byte)));
        // Stops at the first mismatch, because one wrong length would shift all later positions.
        for (std::size_t k = 0; k < one.size(); ++k)
            ASSERT_EQ(converted.Map.SourceOffset(utf8 + static_cast<std::uint32_t>(k)), byte) << "byte " << byte;
        utf8 += static_cast<std::uint32_t>(one.size());
    }
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte)
    {
        const char32_t codePoint = Windows1252ToCodePoint(static_cast<unsigned char>(byte));
        EXPECT_EQ(CodePointToWindows1252(codePoint), byte) << "byte " << byte << " via U+" << std::hex << codePoint;
    }
    // From the WHATWG index: 0x80 is the euro sign, 0x9F Y-diaeresis, 0x81 has no character.
    EXPECT_EQ(Windows1252ToCodePoint(0x80), U'\u20AC');
    EXPECT_EQ(Windows1252ToCodePoint(0x9F), U'\u0178');
    EXPECT_EQ(Windows1252ToCodePoint(0x81), U'\u0081');
    // -1 lies outside 0 to 255, so it cannot be mistaken for a byte.
    EXPECT_EQ(CodePointToWindows1252(U'\u0142'), -1) << "l-stroke is not in Windows-1252";
    // The euro sign's three UTF-8 bytes all stand at its one byte.
    const auto euro = Windows1252ToUtf8(std::string("a\x80") + "b");
    EXPECT_EQ(euro.Utf8, std::string("a\xE2\x82\xAC") + "b");
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i <= euro.Utf8.size(); ++i)
        offsets.push_back(euro.Map.SourceOffset(i));
    // The loop runs one past the end: a at 0, three euro bytes at 1, b at 2, then the source
    // length 3.
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 1, 1, 1, 2, 3}));
}

} // namespace
