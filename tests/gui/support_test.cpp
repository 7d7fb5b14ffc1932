// The test helpers that other GUI tests rely on, checked against the real thing: message boxes
// shown by MessageBoxA, and a web address opened through the shell.
#include "BrowserRecorder.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace
{

using namespace tarnwerk::test;

TEST(MessageBoxWatcher, RecordsAndAnswersEachBox)
{
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    const struct
    {
        UINT flags;
        int answer;
        int returned;
        std::vector<int> buttons;
        MessageBoxIcon icon;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK, IDOK, {IDOK}, MessageBoxIcon::Information},
        {MB_OK | MB_ICONWARNING, IDOK, IDOK, {IDOK}, MessageBoxIcon::Warning},
        {MB_OK | MB_ICONSTOP, IDOK, IDOK, {IDOK}, MessageBoxIcon::Error},
        {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO, {IDYES, IDNO}, MessageBoxIcon::Question},
        {MB_OKCANCEL, IDYES, IDOK, {IDOK, IDCANCEL}, MessageBoxIcon::None}, // no such button: the first
    };
    MessageBoxWatcher watcher;
    ASSERT_TRUE(watcher.Installed());
    for (const auto& row : cases)
    {
        SCOPED_TRACE("flags " + std::to_string(row.flags));
        watcher.SetAnswer(row.answer);
        const size_t seen = watcher.Boxes().size();
        EXPECT_EQ(MessageBoxA(owner, "Das Feld ist leer!", "Tarnwerk", row.flags), row.returned);
        ASSERT_EQ(watcher.Boxes().size(), seen + 1);
        const MessageBoxRecord& box = watcher.Boxes().back();
        EXPECT_EQ(box.caption, "Tarnwerk");
        EXPECT_EQ(box.text, "Das Feld ist leer!");
        EXPECT_EQ(box.buttons, row.buttons);
        EXPECT_STREQ(ToString(box.icon), ToString(row.icon));
        EXPECT_EQ(box.owner, owner);
        EXPECT_EQ(box.answered, row.returned);
    }
    // A box without an owner, as the warning of a program without a window.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OK), IDOK);
    EXPECT_EQ(watcher.Boxes().back().owner, nullptr);
    DestroyWindow(owner);
}

std::string BrowsersValue(bool& present)
{
    char value[1024] = {};
    DWORD size = sizeof value;
    present = RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", "Browsers", RRF_RT_REG_SZ, nullptr, value,
                           &size) == ERROR_SUCCESS;
    return present ? value : "";
}

// The proof that the recorder stands in for the browser: the shell's own way of opening an address.
TEST(BrowserRecorder, RecordsWhatTheShellOpens)
{
    bool presentBefore = false;
    const std::string before = BrowsersValue(presentBefore);
    {
        BrowserRecorder recorder;
        ASSERT_TRUE(recorder.Active()) << "never open an address without the recorder";
        bool present = false;
        EXPECT_EQ(BrowsersValue(present), TARNWERK_BROWSER_RECORDER);
        EXPECT_TRUE(recorder.Entries(0, 0).empty()) << "a new recorder starts with an empty log";

        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteA(nullptr, "open", "https://example.org/x", nullptr, nullptr, SW_SHOWNORMAL));
        EXPECT_GT(result, 32);
        EXPECT_EQ(recorder.Entries(1), std::vector<std::string>{"https://example.org/x"});
    }
    bool presentAfter = false;
    EXPECT_EQ(BrowsersValue(presentAfter), before);
    EXPECT_EQ(presentAfter, presentBefore) << "the earlier setting is back";
}

} // namespace
