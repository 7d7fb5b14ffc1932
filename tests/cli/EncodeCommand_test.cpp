#include "cli/edge/EncodeCommand.h"
#include "encoder/Encoder.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using tarnwerk::cli::EncodeArguments;
using tarnwerk::cli::EncodeArgumentsToOutputs;
using tarnwerk::cli::EncodeOutputs;
using tarnwerk::cli::OutputCharset;
using tarnwerk::cli::Status;

const std::string kScheme = "&#109;&#97;&#105;&#108;&#116;&#111;:";

TEST(EncodeCommand, Utf8WritesOneReferencePerCodePoint)
{
    // Charset is not set here, so the test also holds the default to UTF-8.
    EncodeArguments arguments;
    arguments.Address = "\xC5\x82@x.de"; // l-stroke
    arguments.Subject = "\xE2\x82\xAC 5";
    arguments.Name = "Pi\xC5\x82";
    EncodeOutputs outputs;
    const Status status = EncodeArgumentsToOutputs(arguments, outputs);
    ASSERT_TRUE(status.Ok()) << status.Text();
    // U+0142 is 322 in decimal; its bytes C5 82 taken singly would give 197 and 130 instead.
    const std::string address = "&#322;&#64;&#120;&#46;&#100;&#101;";
    // The subject's space turns into %20 before the references are made, so it shows as 37, 50 and
    // 48, while the euro sign is the single number 8364.
    const std::string subject = "&#63;&#115;&#117;&#98;&#106;&#101;&#99;&#116;&#61;&#8364;&#37;&#50;&#48;&#53;";
    EXPECT_EQ(outputs.UnicodeText, address + subject);
    EXPECT_EQ(outputs.MailtoText, kScheme + address + subject);
    EXPECT_EQ(outputs.LinkText, "<a href=\"" + kScheme + address + subject + "\">&#80;&#105;&#322;</a>");
    EXPECT_EQ(outputs.MailtoPlain, "mailto:\xC5\x82@x.de?subject=\xE2\x82\xAC%205");
    EXPECT_EQ(outputs.ScriptLines[2], "   var prefix =\"\xC5\x82\";") << "the script is UTF-8";
}

// With windows-1252 every output is the desktop program's, byte for byte.
TEST(EncodeCommand, Windows1252GivesTheDesktopProgramsBytes)
{
    EncodeArguments arguments;
    arguments.Address = "m\xC3\xBCller@example.de";
    // The literal is split because a hex escape takes in the hex digits that follow it: \x9F
    // directly before the e would be read as \x9Fe.
    arguments.Subject = std::string("Gr\xC3\xBC\xC3\x9F") + "e \xE2\x82\xAC";
    arguments.Name = "M\xC3\xBCller";
    arguments.Charset = OutputCharset::Windows1252;
    EncodeOutputs outputs;
    const Status status = EncodeArgumentsToOutputs(arguments, outputs);
    ASSERT_TRUE(status.Ok()) << status.Text();
    const std::string subject = std::string("Gr\xFC\xDF") + "e \x80";
    const tarnwerk::EncodeResult desktop = tarnwerk::Encode({"m\xFCller@example.de", true, subject, true, "M\xFCller"});
    EXPECT_EQ(outputs.MailtoText, desktop.MailtoText);
    EXPECT_EQ(outputs.MailtoPlain, desktop.MailtoPlain);
    EXPECT_EQ(outputs.UnicodeText, desktop.UnicodeText);
    EXPECT_EQ(outputs.LinkText, desktop.LinkText);
    EXPECT_EQ(outputs.LinkPlain, desktop.LinkPlain);
    EXPECT_EQ(outputs.ScriptLines, desktop.JavaScriptLines);
    // 252 is the u-umlaut both as a byte and as a code point, so only the euro sign tells the two
    // numberings apart: 128 here, 8364 in UTF-8.
    EXPECT_NE(outputs.UnicodeText.find("&#252;"), std::string::npos);
    EXPECT_NE(outputs.UnicodeText.find("&#128;"), std::string::npos) << "the euro sign is byte 128";
}

// Byte offsets in the messages count from 0 and character positions from 1: in "ab\xFC" the bad
// byte is at offset 2, and in "a\xC5\x82@b" the two-byte letter is character 2.
TEST(EncodeCommand, Errors)
{
    // clang-format off
    struct Row
    {
        const char* source;
        std::string address;
        std::string name;
        OutputCharset charset;
        bool wantReferences;
        std::string error; // empty: no error
    } rows[] = {
        {"empty address", "", "n", OutputCharset::Utf8, true, "address: empty; there is nothing to encode"},
        {"not UTF-8, with its byte offset", "ab\xFC", "n", OutputCharset::Utf8, true, "address: not valid UTF-8 at byte offset 2"},
        {"C1 control in a reference format", "a@b", "x\xC2\x85", OutputCharset::Utf8, true,
         "--name: U+0085 at character 2 is a C1 control, which no character reference writes faithfully"},
        {"C1 control is fine in the script alone", "a@b", "x\xC2\x85", OutputCharset::Utf8, false, ""},
        {"a character Windows-1252 lacks, named with its position", "a\xC5\x82@b", "n", OutputCharset::Windows1252, true,
         "address: U+0142 \"\xC5\x82\" at character 2 has no Windows-1252 character"},
        {"C1 controls are no Windows-1252 characters either", "a@b", "\xC2\x81", OutputCharset::Windows1252, true,
         "--name: U+0081 at character 1 has no Windows-1252 character"},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        EncodeArguments arguments;
        arguments.Address = row.address;
        arguments.Name = row.name;
        arguments.Charset = row.charset;
        arguments.WantReferences = row.wantReferences;
        EncodeOutputs outputs;
        const Status status = EncodeArgumentsToOutputs(arguments, outputs);
        // Accepted rows are compared too, which holds Text() to an empty string on success.
        EXPECT_EQ(status.Text(), row.error) << row.source;
        if (!status.Ok())
            EXPECT_EQ(outputs.MailtoText, "") << row.source << ": nothing is written on an error";
    }
}

} // namespace
