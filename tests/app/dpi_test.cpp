// The main window on screens of 120 and 144 dots per inch: the window font grows in the ratio of
// the resolutions, and since its line height is then no longer 13, every place, size and font of
// the controls grows in the ratio of the new line height to 13; the frame keeps its place where it
// fits on the screen, and moves in no further than needed where it does not. The resolution is read
// when a process starts, so a probe program builds the window in a process of its own while the
// setting is changed.
#include "LayerTestKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwerk::test;

namespace
{

// Sets HKCU\Control Panel\Desktop LogPixels for its lifetime and puts back what was there.
class LogPixels
{
public:
    explicit LogPixels(DWORD dpi)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key_, nullptr);
        DWORD size = sizeof old_;
        had_ = RegQueryValueExA(key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) ==
               ERROR_SUCCESS;
        ok_ = RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) ==
              ERROR_SUCCESS;
    }
    LogPixels(const LogPixels&) = delete;
    LogPixels& operator=(const LogPixels&) = delete;
    ~LogPixels()
    {
        if (had_)
            RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
        else
            RegDeleteValueA(key_, "LogPixels");
        RegCloseKey(key_);
    }
    bool Ok() const { return ok_; }

private:
    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool had_ = false;
    bool ok_ = false;
};

using Report = std::map<std::string, std::vector<int>>;

// Runs the probe while the resolution is `dpi` and reads its report.
Report Probe(DWORD dpi)
{
    LogPixels setting(dpi);
    EXPECT_TRUE(setting.Ok());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string out = std::string(temp) + "tarnwerk-dpi-" + std::to_string(dpi) + ".txt";
    DeleteFileA(out.c_str());
    std::string command = "\"" + ExeDirectory() + "app_dpi_probe.exe\" \"" + out + "\"";

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    {
        ADD_FAILURE() << "cannot start " << command << " (error " << GetLastError() << ")";
        return {};
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(code, 0u) << "the probe failed";

    Report report;
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        for (int value; words >> value;)
            report[name].push_back(value);
    }
    DeleteFileA(out.c_str());
    return report;
}

struct Design
{
    const char* name;
    int left, top, width, height;
};
// Places and sizes of the layout at 96 dots per inch.
// clang-format off
const Design Controls[] = {
    {"GroupBoxMail",           8,   8,   497, 97},
    {"BitBtnEncode",           520, 16,  89,  25},
    {"GroupBoxResult",         8,   112, 497, 265},
    {"ButtonEnd",              520, 352, 89,  25},
    {"EditMailInput",          30,  17,  457, 17},
    {"checkname",              8,   71,  54,  14},
    {"PageControl1",           8,   24,  481, 233},
    {"MemoMailOutput",         0,   0,   473, 129},
    {"MemoMailOutputKlartext", 0,   152, 473, 49},
    {"MemoJavascript",         0,   0,   473, 201},
};
// clang-format on

TEST(DpiScaling, EveryPlaceSizeAndFontFollowsTheLineHeight)
{
    for (DWORD dpi : {120u, 144u})
    {
        SCOPED_TRACE(std::to_string(dpi) + " dots per inch");
        Report r = Probe(dpi);
        ASSERT_EQ(r["dpi"], std::vector<int>{static_cast<int>(dpi)}) << "the probe did not see the resolution";
        ASSERT_EQ(r["textheight"].size(), 1u);
        const int lineHeight = r["textheight"][0];
        EXPECT_GT(lineHeight, 13) << "the window font did not grow";
        auto scaled = [&](int value) { return MulDiv(value, lineHeight, 13); };

        // The test display: 1024 x 768, no taskbar.
        ASSERT_EQ(r["work"], (std::vector<int>{0, 0, 1024, 768}));
        ASSERT_EQ(r["frame"].size(), 4u);
        const int left = r["frame"][0], top = r["frame"][1], right = r["frame"][2], bottom = r["frame"][3];
        SCOPED_TRACE("frame " + std::to_string(left) + "," + std::to_string(top) + " - " + std::to_string(right) + "," +
                     std::to_string(bottom));
        EXPECT_TRUE(left >= 0 && top >= 0 && right <= 1024 && bottom <= 768) << "the whole frame on the screen";
        // Each edge: the place of the definition, or moved in just as far as the screen's edge.
        EXPECT_TRUE(left == 247 || right == 1024) << "moved further left than needed";
        EXPECT_TRUE(top == 240 || bottom == 768) << "moved further up than needed";
        if (dpi == 144)
        {
            // The client alone is 617 x 386 times the new line height over 13; text 16 pixels high
            // takes 18 or more, so at least 854 x 534: wider than the 777 and higher than the 528
            // that 1024 x 768 leaves right of and below 247, 240. The frame cannot stay there and
            // ends at the right and bottom edges.
            EXPECT_GT(right - left, 1024 - 247);
            EXPECT_GT(bottom - top, 768 - 240);
            EXPECT_EQ(right, 1024);
            EXPECT_EQ(bottom, 768);
        }
        EXPECT_EQ(r["client"], (std::vector<int>{scaled(617), scaled(386)}));
        for (const Design& d : Controls)
        {
            ASSERT_EQ(r[d.name].size(), 5u) << d.name;
            EXPECT_EQ(std::vector<int>(r[d.name].begin(), r[d.name].begin() + 4),
                      (std::vector<int>{scaled(d.left), scaled(d.top), scaled(d.width), scaled(d.height)}))
                << d.name;
        }
        // The window font: its height in the ratio of the resolutions; the fields' own bold font
        // and the encoded areas' Courier New in the ratio of the line heights.
        EXPECT_EQ(r["checkname"][4], -MulDiv(11, static_cast<int>(dpi), 96));
        EXPECT_EQ(r["EditMailInput"][4], -scaled(11));
        EXPECT_EQ(r["MemoMailOutput"][4], -scaled(11));
        // A page lies 4 in from the sides of its page control, under the tab row.
        EXPECT_EQ(r["TabSheet1"][0], r["PageControl1"][0] + scaled(4));
        EXPECT_EQ(r["TabSheet1"][2], r["PageControl1"][2] - 2 * scaled(4));
    }
}

} // namespace
