#include "encoder/Encoder.h"

#include "ScriptReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

using tarnwerk::Encode;
using tarnwerk::EncodeCharRefs;
using tarnwerk::EncodeRequest;
using tarnwerk::EncodeResult;
using tarnwerk::EncodeStatus;
using tarnwerk::testing::DecodeCharRefs;
using tarnwerk::testing::ResolveCharRefs;
using namespace std::string_literals;

const std::string kScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";

TEST(EncodeCharRefs, Examples)
{
    // clang-format off
    struct Row
    {
        const char* source;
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
        EXPECT_EQ(ResolveCharRefs(r.LinkText), row.linkPlain);
        const std::string head = "<a href=\"" + kScheme;
        const std::size_t tagEnd = r.LinkText.find("\">");
        ASSERT_EQ(r.LinkText.substr(0, head.size()), head);
        ASSERT_NE(tagEnd, std::string::npos);
        EXPECT_EQ(r.LinkText.substr(head.size(), tagEnd - head.size()), r.UnicodeText);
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
    EXPECT_EQ(r.JavaScriptLines[4],
              "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">'+prefix+'</a>');");

    const EncodeResult named = Encode({"kontakt@example.com", false, "", true, "Mr. Example"});
    EXPECT_EQ(named.JavaScriptLines[3], "   var domain =\"example.com\";");
    EXPECT_EQ(named.JavaScriptLines[4],
              "   document.write('<a href=\\\"mailto:'+prefix+'@'+domain+'\\\">Mr. Example</a>');");
}

} // namespace
