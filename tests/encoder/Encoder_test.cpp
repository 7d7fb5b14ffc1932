/*
 * Pins what Encode and EncodeCharRefs give back, partly against texts spelled out in full and
 * partly by decoding the output and comparing it with the plain text. DecodeCharRefs accepts
 * nothing but references, so a successful decode also shows that no raw byte slipped through;
 * ResolveCharRefs tolerates markup and can therefore read whole links. The first tests cover
 * single bytes and random texts, the later ones the switches, the script block and the reference
 * styles. The decoding checks rely on the default style of one reference per byte, because
 * DecodeCharRefs rejects values above 255.
 */
#include "encoder/Encoder.h"

#include "ScriptReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

using tarnwerk::Encode;
using tarnwerk::EncodeCharRefs;
using tarnwerk::EncodeField;
using tarnwerk::EncodeRequest;
using tarnwerk::EncodeResult;
using tarnwerk::EncodeStatus;
using tarnwerk::ReferenceStyle;
using tarnwerk::test::DecodeCharRefs;
using tarnwerk::test::ResolveCharRefs;
using namespace std::string_literals;

// The word mailto as references, with the colon left as it is. Because of that raw colon
// DecodeCharRefs would reject the whole text, so the tests compare this prefix and cut it off
// before they decode the rest.
const std::string kScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";

TEST(EncodeCharRefs, Examples)
{
    // clang-format off
    struct Row
    {
        const char* source;
        // A std::string keeps the byte 0 of "a\0b"s and its length of 3; a const char* would end
        // the text after the "a".
        std::string text;
        std::string expected;
    } rows[] = {
        {"empty text gives empty result", "", ""},
        {"documented example", "abc", "&#97;&#98;&#99;"},
        {"a blank is encoded", " ", "&#32;"},
        {"digits are encoded too", "09", "&#48;&#57;"},
        {"byte 0 inside the text", "a\0b"s, "&#97;&#0;&#98;"},
        {"a-umlaut in Windows-1252", "\xE4", "&#228;"},
        {"each byte of a UTF-8 sequence on its own", "\xC3\xA4", "&#195;&#164;"},
        {"reference syntax in the text is encoded", "&#38;", "&#38;&#35;&#51;&#56;&#59;"},
    };
    // clang-format on
    for (const Row& row : rows)
        EXPECT_EQ(EncodeCharRefs(row.text), row.expected) << row.source;
}

TEST(EncodeCharRefs, EveryByteValue)
{
    std::string all;
    std::string expectedAll;
    for (int value = 0; value < 256; ++value)
    {
        // Where char is signed, values from 128 up become negative here. The expected text comes
        // from the int, so an encoder that widened the byte with its sign would write -28 for 0xE4
        // instead of 228 and fail.
        const std::string byte(1, static_cast<char>(value));
        const std::string expected = "&#" + std::to_string(value) + ";";
        EXPECT_EQ(EncodeCharRefs(byte), expected) << "byte " << value;
        all += byte;
        expectedAll += expected;
    }
    EXPECT_EQ(EncodeCharRefs(all), expectedAll);
}

TEST(EncodeCharRefs, RandomTextsDecodeBackWithinLengthBounds)
{
    // The fixed seed brings a failing round back on the next run with the same standard library;
    // another library's distributions may map the numbers differently.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 700);
    for (int round = 0; round < 500; ++round)
    {
        std::string text(length(random), '\0');
        for (char& c : text)
            c = static_cast<char>(byte(random));
        const std::string encoded = EncodeCharRefs(text);
        ASSERT_EQ(DecodeCharRefs(encoded), text) << "round " << round;
        // A reference takes "&#", one to three digits and ";", so 4 to 6 characters per byte: 700
        // bytes give between 2800 and 4200.
        ASSERT_GE(encoded.size(), 4 * text.size());
        ASSERT_LE(encoded.size(), 6 * text.size());
    }
    // The longest field the window allows, of the byte with the longest reference.
    EXPECT_EQ(EncodeCharRefs(std::string(300, '\xFF')).size(), 1800u);
}

TEST(Encode, AddressAloneSpelledOut)
{
    // The documented example: address abc, both switches off.
    const EncodeResult r = Encode({"abc", false, "", false, ""});
    EXPECT_EQ(r.Status, EncodeStatus::Ok);
    EXPECT_EQ(r.UnicodeText, "&#97;&#98;&#99;");
    EXPECT_EQ(r.UnicodePlain, "abc");
    EXPECT_EQ(r.MailtoText, "&#109;&#97;&#105;&#108;&#116;&#111;:&#97;&#98;&#99;");
    EXPECT_EQ(r.MailtoPlain, "mailto:abc");
    EXPECT_EQ(r.LinkText, "<a href=\"&#109;&#97;&#105;&#108;&#116;&#111;:&#97;&#98;&#99;\">&#97;&#98;&#99;</a>");
    EXPECT_EQ(r.LinkPlain, "<a href=\"mailto:abc\">abc</a>");
}

TEST(Encode, EmptyAddressComputesNothing)
{
    for (bool subject : {false, true})
        for (bool name : {false, true})
        {
            // Blank subject and name would be normalised if the call went on.
            const EncodeResult r = Encode({"", subject, "  ", name, " "});
            EXPECT_EQ(r.Status, EncodeStatus::EmptyAddress);
            EXPECT_EQ(r.SubjectEnabled, subject);
            EXPECT_EQ(r.NameEnabled, name);
            EXPECT_EQ(r.UnicodeText + r.UnicodePlain + r.MailtoText + r.MailtoPlain + r.LinkText + r.LinkPlain, "");
            for (const std::string& line : r.JavaScriptLines)
                EXPECT_EQ(line, "");
        }
}

// Each row gives the request and the plain texts it must produce; the encoded texts are then
// checked to say the same thing and to hold only references besides the fixed anchor text.
TEST(Encode, SubjectAndNameRules)
{
    // clang-format off
    struct Row
    {
        const char* source;
        EncodeRequest request;
        // The switch expected after the call, not the requested one: it stays on only if it was
        // requested and its text holds something other than blanks.
        bool subjectEnabled;
        bool nameEnabled;
        std::string unicodePlain;
        std::string linkPlain;
    } rows[] = {
        {"address of one blank is not empty", {" ", false, "", false, ""}, false, false, " ",
         "<a href=\"mailto: \"> </a>"},
        {"blanks in the subject become %20", {"a@b", true, "a b", false, ""}, true, false, "a@b?subject=a%20b",
         "<a href=\"mailto:a@b?subject=a%20b\">a@b</a>"},
        {"leading and trailing blanks too; & ? # % tab and high bytes pass",
         {"a@b", true, " x&body=y?#%\t\xE4 ", false, ""}, true, false, "a@b?subject=%20x&body=y?#%\t\xE4%20",
         "<a href=\"mailto:a@b?subject=%20x&body=y?#%\t\xE4%20\">a@b</a>"},
        {"subject of blanks only switches the subject off", {"a@b", true, "   ", false, ""}, false, false, "a@b",
         "<a href=\"mailto:a@b\">a@b</a>"},
        {"subject switch off ignores the subject", {"a@b", false, "x", false, ""}, false, false, "a@b",
         "<a href=\"mailto:a@b\">a@b</a>"},
        {"name with blanks kept as typed", {"a@b", false, "", true, " Mr. Example "}, false, true, "a@b",
         "<a href=\"mailto:a@b\"> Mr. Example </a>"},
        {"name of blanks only: address as link text", {"a@b", false, "", true, "  "}, false, false, "a@b",
         "<a href=\"mailto:a@b\">a@b</a>"},
        {"name switch off ignores the name", {"a@b", false, "", false, "x"}, false, false, "a@b",
         "<a href=\"mailto:a@b\">a@b</a>"},
        {"HTML characters are not escaped in the plain texts", {"<\"x\">", true, "\"", true, "<b>"}, true, true,
         "<\"x\">?subject=\"", "<a href=\"mailto:<\"x\">?subject=\"\"><b></a>"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.source);
        const EncodeResult r = Encode(row.request);
        ASSERT_EQ(r.Status, EncodeStatus::Ok);
        EXPECT_EQ(r.SubjectEnabled, row.subjectEnabled);
        EXPECT_EQ(r.NameEnabled, row.nameEnabled);
        EXPECT_EQ(r.UnicodePlain, row.unicodePlain);
        EXPECT_EQ(r.MailtoPlain, "mailto:" + row.unicodePlain);
        EXPECT_EQ(r.LinkPlain, row.linkPlain);

        EXPECT_EQ(DecodeCharRefs(r.UnicodeText), row.unicodePlain);
        EXPECT_EQ(r.MailtoText.substr(0, kScheme.size()), kScheme);
        EXPECT_EQ(DecodeCharRefs(r.MailtoText.substr(kScheme.size())), row.unicodePlain);
        // ResolveCharRefs goes over the text once and does not read its own output again, so a
        // typed "&" written as &#38; comes back as "&" and the plain markup around it stays.
        EXPECT_EQ(ResolveCharRefs(r.LinkText), row.linkPlain);
        const std::string head = "<a href=\"" + kScheme;
        // The first quote followed by ">" is the end of the tag, because typed ones are written as
        // &#34; and &#62;. The row with <"x"> has the same pair inside its address, so this search
        // would stop too early in LinkPlain.
        const std::size_t tagEnd = r.LinkText.find("\">");
        ASSERT_EQ(r.LinkText.substr(0, head.size()), head);
        ASSERT_NE(tagEnd, std::string::npos);
        EXPECT_EQ(r.LinkText.substr(head.size(), tagEnd - head.size()), r.UnicodeText);
        // The 6 is the two characters that end the tag plus the four of "</a>": with the anchor
        // text &#97; the link has tagEnd + 11 characters, which leaves 5 to decode. Only the form
        // is tested here; the bytes were compared through the resolved link above.
        EXPECT_TRUE(DecodeCharRefs(r.LinkText.substr(tagEnd + 2, r.LinkText.size() - tagEnd - 6)))
            << "anchor text of " << r.LinkText;
    }
}

TEST(Encode, ScriptBlockGetsSubjectQueryAndNormalisedName)
{
    // The blank name switches the name off, so the script shows the local part.
    const EncodeResult r = Encode({"kontakt@example.com", true, "Hallo Welt", true, "   "});
    EXPECT_EQ(r.JavaScriptLines[2], "   var prefix =\"kontakt\";");
    EXPECT_EQ(r.JavaScriptLines[3], "   var domain =\"example.com?subject=Hallo%20Welt\";");
    // In the output each \\\" is a backslash and a double quote, which the script's single-quoted
    // literal reads as a double quote. '+prefix+' closes that literal, adds the variable and opens
    // the next literal.
    EXPECT_EQ(r.JavaScriptLines[4],
              "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">'+prefix+'</a>');");

    const EncodeResult named = Encode({"kontakt@example.com", false, "", true, "Mr. Example"});
    EXPECT_EQ(named.JavaScriptLines[3], "   var domain =\"example.com\";");
    EXPECT_EQ(named.JavaScriptLines[4],
              "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">Mr. Example</a>');");
}

// The reference styles write the same links around different references: per byte of the code
// page (the desktop program's, and the default), per code point of UTF-8, or none at all.
TEST(Encode, ReferenceStyles)
{
    EncodeRequest request{"\xC5\x82@x.de", true, "\xE2\x82\xAC 5", true, "Pi\xC5\x82"}; // l-stroke, euro sign
    const EncodeResult bytes = Encode(request);
    // 0xC5 is 197 and 0x82 is 130, so the one letter takes two references of six characters each,
    // the 12 that are cut out.
    EXPECT_EQ(bytes.UnicodeText.substr(0, 12), "&#197;&#130;") << "one reference per byte by default";

    request.References = ReferenceStyle::CodePoints;
    const EncodeResult codePoints = Encode(request);
    ASSERT_EQ(codePoints.Status, EncodeStatus::Ok);
    // From the UTF-8 reading of the fields: U+0142, "@x.de", "?subject=" U+20AC "%205".
    const std::string address = "&#322;&#64;&#120;&#46;&#100;&#101;";
    // The blank is turned into %20 before the references are written, so it appears as
    // &#37;&#50;&#48; and not as &#32;. The euro sign's three bytes E2 82 AC become the single
    // reference 8364.
    const std::string subject = "&#63;&#115;&#117;&#98;&#106;&#101;&#99;&#116;&#61;&#8364;&#37;&#50;&#48;&#53;";
    EXPECT_EQ(codePoints.UnicodeText, address + subject);
    EXPECT_EQ(codePoints.MailtoText, kScheme + address + subject);
    EXPECT_EQ(codePoints.LinkText, "<a href=\"" + kScheme + address + subject + "\">&#80;&#105;&#322;</a>");
    // The plain texts and the script do not depend on the style.
    EXPECT_EQ(codePoints.MailtoPlain, bytes.MailtoPlain);
    EXPECT_EQ(codePoints.LinkPlain, bytes.LinkPlain);
    EXPECT_EQ(codePoints.JavaScriptLines, bytes.JavaScriptLines);

    request.References = ReferenceStyle::Utf8Unreferenced;
    const EncodeResult none = Encode(request);
    ASSERT_EQ(none.Status, EncodeStatus::Ok);
    // This style leaves the three encoded texts empty rather than filling them with unencoded
    // text, and still reports Ok; the plain texts and the script are computed as usual.
    EXPECT_EQ(none.UnicodeText + none.MailtoText + none.LinkText, "");
    EXPECT_EQ(none.UnicodePlain, bytes.UnicodePlain);
    EXPECT_EQ(none.JavaScriptLines, bytes.JavaScriptLines);
}

// The UTF-8 styles check the fields in order (address, subject, name) before the address is found
// empty; a C1 control is an error only where references are written.
TEST(Encode, Utf8StylesReportTheFirstFieldThatCannotBeWritten)
{
    // clang-format off
    struct Row
    {
        const char* source;
        EncodeRequest request;
        EncodeStatus status;
        EncodeField field;
        // Counted in bytes from the start of the field in error, up to the first byte of the
        // offending sequence: "x\xC2\x85" gives 1, although address and subject come before the
        // name.
        std::size_t offset;
        // The control that was found, 0x85 for the bytes C2 85. It is 0 for bytes that are not
        // UTF-8, since they name no code point.
        char32_t codePoint;
    } rows[] = {
        {"not UTF-8 in the address", {"ab\xFC", false, "", false, "", ReferenceStyle::CodePoints},
         EncodeStatus::InvalidUtf8, EncodeField::Address, 2, 0},
        {"a C1 control in the name, after a valid subject", {"a@b", true, "\xC3\xA4", true, "x\xC2\x85", ReferenceStyle::CodePoints},
         EncodeStatus::C1Control, EncodeField::Name, 1, 0x85},
        {"the address's C1 control comes before the name's broken byte", {"a\xC2\x85", false, "", true, "\xFF", ReferenceStyle::CodePoints},
         EncodeStatus::C1Control, EncodeField::Address, 1, 0x85},
        {"without references the C1 control is fine and the broken byte is found", {"a\xC2\x85", false, "", true, "\xFF", ReferenceStyle::Utf8Unreferenced},
         EncodeStatus::InvalidUtf8, EncodeField::Name, 0, 0},
        {"a switched-off subject is not read", {"a@b", false, "\xFF", false, "", ReferenceStyle::CodePoints},
         EncodeStatus::Ok, EncodeField::Address, 0, 0},
        {"a field's error before the empty address", {"", true, "\xC2\x9F", false, "", ReferenceStyle::CodePoints},
         EncodeStatus::C1Control, EncodeField::Subject, 0, 0x9F},
        {"the desktop style reads bytes and checks nothing", {"\xFF\x85", false, "", false, "", ReferenceStyle::Windows1252Bytes},
         EncodeStatus::Ok, EncodeField::Address, 0, 0},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const EncodeResult r = Encode(row.request);
        EXPECT_EQ(r.Status, row.status) << row.source;
        // Ok rows stop here: their field, offset and code point only fill the row and are not
        // compared.
        if (row.status == EncodeStatus::Ok)
            continue;
        EXPECT_EQ(r.ErrorField, row.field) << row.source;
        EXPECT_EQ(r.ErrorOffset, row.offset) << row.source;
        EXPECT_EQ(r.ErrorCodePoint, row.codePoint) << row.source;
        EXPECT_EQ(r.UnicodeText + r.UnicodePlain + r.MailtoText + r.LinkText + r.JavaScriptLines[0], "")
            << row.source << ": nothing is computed on an error";
    }
}

} // namespace
