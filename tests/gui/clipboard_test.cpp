// The clipboard as plain text: exactly the bytes with one terminating zero, the earlier content
// gone (or kept, when the clipboard cannot be opened), and the clipboard never left open.
#include "gui/Clipboard.h"

#include "ClipboardTools.h"
#include "Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

using namespace tarnwerk::test;

// "Zwischenablage kann nicht geöffnet werden" in Windows-1252.
const std::string kCannotOpen = "Zwischenablage kann nicht ge\xF6"
                                "ffnet werden";

std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes)
    {
        if (c >= 32 && c < 127)
            out += static_cast<char>(c);
        else
        {
            char escaped[8];
            wsprintfA(escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner_ = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        customFormat_ = RegisterClipboardFormatA("Tarnwerk test format");
    }
    void TearDown() override { DestroyWindow(owner_); }

    // Earlier content in a format of its own, which setting the text must remove.
    void PutEarlierContent(const std::string& bytes) { ASSERT_TRUE(WriteClipboardBytes(bytes, customFormat_)); }

    HWND owner_ = nullptr;
    UINT customFormat_ = 0;
};

TEST_F(ClipboardTest, HoldsExactlyTheTextWithOneTerminatingZero)
{
    const struct
    {
        const char* what;
        std::string text;
        std::string expected; // what the clipboard then holds, before its terminating zero
    } cases[] = {
        {"ASCII", "mailto:a@b.de", "mailto:a@b.de"},
        {"Windows-1252 bytes above 127", "M\xFCller \x80 \xE4\xF6\xFC\xDF \xA0\xFF",
         "M\xFCller \x80 \xE4\xF6\xFC\xDF \xA0\xFF"},
        {"CR LF line ends kept as they are", "eins\r\nzwei\r\n", "eins\r\nzwei\r\n"},
        {"a single CR LF", "\r\n", "\r\n"},
        {"empty text", "", ""},
        // A CF_TEXT text ends at its first zero: nothing hides behind it.
        {"zero inside", std::string("vor\0nach", 8), "vor"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        PutEarlierContent("alt");
        const gui::Status set = gui::SetClipboardText(owner_, row.text);
        ASSERT_TRUE(set.Ok()) << set.Message();

        const ClipboardBytes raw = ReadClipboardBytes(CF_TEXT);
        ASSERT_TRUE(raw.present);
        EXPECT_EQ(Printable(raw.bytes), Printable(row.expected + '\0')) << "every byte of the block";
        const auto formats = ClipboardFormats();
        std::string listed;
        for (UINT format : formats)
            listed += std::to_string(format) + " ";
        const auto has = [&formats](UINT format) {
            return std::find(formats.begin(), formats.end(), format) != formats.end();
        };
        EXPECT_FALSE(has(customFormat_)) << "emptied first; formats: " << listed;
        EXPECT_TRUE(has(CF_TEXT)) << "formats: " << listed;
        EXPECT_EQ(GetClipboardOwner(), owner_);
        EXPECT_TRUE(ClipboardFreeForOthers()) << "closed again";
        // What a program that pastes CF_TEXT takes: the text up to its terminating zero.
        const ClipboardBytes pasted = ReadClipboardBytes(CF_TEXT);
        EXPECT_TRUE(pasted.present);
        EXPECT_EQ(Printable(pasted.bytes.substr(0, pasted.bytes.find('\0'))), Printable(row.expected));
    }
}

TEST_F(ClipboardTest, HeldClipboardFailsAtOnceAndKeepsItsContent)
{
    const std::string earlier = "fr\xFChere Zwischenablage";
    ASSERT_TRUE(WriteClipboardBytes(earlier + '\0', CF_TEXT));
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.Holding());
        ASSERT_FALSE(ClipboardFreeForOthers()) << "the holder keeps it open";

        const gui::Status set = gui::SetClipboardText(owner_, "neu");
        EXPECT_FALSE(set.Ok()) << "no error while another thread holds the clipboard";
        EXPECT_EQ(Printable(set.Message()), Printable(kCannotOpen));
    }
    EXPECT_TRUE(ClipboardFreeForOthers()) << "not left open by the failed attempt";
    const ClipboardBytes raw = ReadClipboardBytes(CF_TEXT);
    ASSERT_TRUE(raw.present);
    EXPECT_EQ(Printable(raw.bytes), Printable(earlier + '\0'));
    EXPECT_NE(GetClipboardOwner(), owner_);
}

} // namespace
