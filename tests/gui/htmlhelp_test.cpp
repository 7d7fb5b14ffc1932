// The HTML Help units against the viewer Wine registers (hhctrl.ocx), with a one-page help file
// built from tests/gui/fixtures, and the hardened DLL search of the main routine.
#include "gui/HtmlHelp.h"
#include "gui/SafeLoad.h"
#include "gui/Win32.h"

#include "Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

using namespace tarnwerk::test;

namespace
{

// Built beside the test programs by tests/support (chmcmd); its project names a window "main".
std::string FixtureHelpFile()
{
    return ExeDirectory() + "help-fixture.chm";
}

// A DLL with a marker export TarnwerkPlanted and an export HtmlHelpA, built beside the test programs.
std::string PlantedDll()
{
    return ExeDirectory() + "planted-fixture.dll";
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string SystemFolder()
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

BOOL CALLBACK CollectHelpWindow(HWND window, LPARAM found)
{
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && std::string(className) == "HH Parent")
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// The viewer's top-level windows that belong to this process.
std::vector<HWND> HelpWindows()
{
    std::vector<HWND> windows;
    EnumWindows(&CollectHelpWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A stand-in for the application object: it holds one help handler, and notes which handler it
// handed back to each one when it was installed (the one that handler is to reinstall).
class FakeHost final : public gui::HelpSystemHost
{
public:
    gui::HelpSystem* SetHelpSystem(gui::HelpSystem* handler) override
    {
        gui::HelpSystem* previous = current_;
        current_ = handler;
        handedBack_.emplace(handler, previous); // the first time: a handler reinstalled later is not new
        return previous;
    }
    gui::HelpSystem* CurrentHelpSystem() const override { return current_; }
    gui::HelpSystem* HandedBackTo(gui::HelpSystem* handler) const
    {
        const auto found = handedBack_.find(handler);
        return found == handedBack_.end() ? nullptr : found->second;
    }

private:
    gui::HelpSystem* current_ = nullptr;
    std::map<gui::HelpSystem*, gui::HelpSystem*> handedBack_;
};

class OtherHandler final : public gui::HelpSystem
{
};

// A registration of the tests' own under HKCU, read by Load in place of the system's.
constexpr char kTestRoot[] = "Software\\Tarnwerk-Tests";
constexpr char kTestKey[] = "Software\\Tarnwerk-Tests\\HtmlHelpControl\\InprocServer32";

void RegisterControl(DWORD type, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Every test starts and ends with the system's viewer loaded, as the program runs, and no help
// window left over.
class HtmlHelpTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(gui::HtmlHelpUnits::Load()) << "Wine registers hhctrl.ocx"; }
    void TearDown() override
    {
        // Windows first: the viewer must not be unloaded under an open help window.
        gui::HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, gui::HtmlHelpUnits::kCloseAll, 0);
        FlushEvents();
        gui::HtmlHelpUnits::Load();
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestRoot);
        SetCurrentDirectoryA(startDirectory_.c_str());
    }

    std::string startDirectory_ = [] {
        char folder[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, folder);
        return std::string(folder);
    }();
};

// First in this program, since hardening cannot be undone: a DLL the system folder lacks, planted
// in the current directory, is loaded by name before and refused after HardenDllSearch. (A name the
// system folder has comes from there even without hardening, the system folder being searched
// before the current directory, so only a missing name shows the difference.)
TEST(DllSearch, PlantedDllInCurrentDirectoryIsRefusedOnceHardened)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "tarnwerk-plant-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string planted = folder + "\\tarnwerkprobe.dll";
    ASSERT_TRUE(CopyFileA(PlantedDll().c_str(), planted.c_str(), FALSE)) << PlantedDll();
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));

    HMODULE before = LoadLibraryA("tarnwerkprobe.dll");
    ASSERT_NE(before, nullptr) << "without hardening the current directory is searched";
    EXPECT_NE(GetProcAddress(before, "TarnwerkPlanted"), nullptr);
    FreeLibrary(before);

    EXPECT_TRUE(gui::HardenDllSearch()) << "SetDefaultDllDirectories is there";
    HMODULE after = LoadLibraryA("tarnwerkprobe.dll");
    const DWORD error = GetLastError();
    EXPECT_EQ(after, nullptr) << "loaded " << ModulePath(after);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    if (after != nullptr)
        FreeLibrary(after);

    // System DLLs by name and any DLL by its full path still load.
    HMODULE system = LoadLibraryA("version.dll");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(Lower(ModulePath(system)), Lower(SystemFolder() + "\\version.dll"));
    FreeLibrary(system);
    HMODULE byPath = LoadLibraryA(planted.c_str());
    EXPECT_NE(byPath, nullptr);
    if (byPath != nullptr)
        FreeLibrary(byPath);

    SetCurrentDirectoryA(previous);
    DeleteFileA(planted.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(HtmlHelpTest, LoadsTheRegisteredViewerFromItsFullPath)
{
    EXPECT_TRUE(gui::HtmlHelpUnits::Loaded());
    EXPECT_EQ(Lower(gui::HtmlHelpUnits::ViewerPath()), Lower(SystemFolder() + "\\hhctrl.ocx"));
    // Loaded from exactly that file (not a same-named module from elsewhere).
    HMODULE module = GetModuleHandleA(gui::HtmlHelpUnits::ViewerPath().c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Lower(ModulePath(module)), Lower(gui::HtmlHelpUnits::ViewerPath()));

    gui::HtmlHelpUnits::Release();
    EXPECT_FALSE(gui::HtmlHelpUnits::Loaded());
    EXPECT_EQ(gui::HtmlHelpUnits::ViewerPath(), "");
}

// The registration decides; only an absolute path to an existing file is loaded.
TEST_F(HtmlHelpTest, RegisteredPathIsLoadedOnlyWhenAbsoluteAndPresent)
{
    // The planted DLL exports HtmlHelpA, so every row that reaches LoadLibrary would be "loaded".
    ASSERT_TRUE(SetCurrentDirectoryA(ExeDirectory().c_str()));
    const struct
    {
        const char* what;
        DWORD type;
        std::string value;
        bool loaded;
        std::string expectedPath;
    } cases[] = {
        {"absolute path", REG_SZ, PlantedDll(), true, PlantedDll()},
        {"environment variable", REG_EXPAND_SZ, "%SystemRoot%\\system32\\hhctrl.ocx", true,
         SystemFolder() + "\\hhctrl.ocx"},
        {"bare name of a file in the current directory", REG_SZ, "planted-fixture.dll", false, ""},
        {"relative path", REG_SZ, ".\\planted-fixture.dll", false, ""},
        {"bare name of a system DLL", REG_SZ, "hhctrl.ocx", false, ""},
        {"path from the root of the current drive", REG_SZ, PlantedDll().substr(2), false, ""},
        {"missing file", REG_SZ, SystemFolder() + "\\tarnwerk-missing.ocx", false, ""},
        {"a folder", REG_SZ, SystemFolder(), false, ""},
        {"DLL without the entry point", REG_SZ, SystemFolder() + "\\version.dll", false, ""},
        {"empty value", REG_SZ, "", false, ""},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.what);
        RegisterControl(row.type, row.value);
        EXPECT_EQ(gui::HtmlHelpUnits::Load(HKEY_CURRENT_USER, kTestKey), row.loaded) << row.value;
        EXPECT_EQ(gui::HtmlHelpUnits::Loaded(), row.loaded);
        EXPECT_EQ(Lower(gui::HtmlHelpUnits::ViewerPath()), Lower(row.expectedPath));
    }
    gui::HtmlHelpUnits::Release();
    EXPECT_EQ(GetModuleHandleA(PlantedDll().c_str()), nullptr) << "released";
}

TEST_F(HtmlHelpTest, WithoutViewerNothingIsCalledAndTheHookStillComesAndGoes)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestRoot);
    EXPECT_FALSE(gui::HtmlHelpUnits::Load(HKEY_CURRENT_USER, kTestKey)) << "not registered";
    EXPECT_FALSE(gui::HtmlHelpUnits::Loaded());
    const std::string file = FixtureHelpFile();
    EXPECT_EQ(gui::HtmlHelpUnits::HtmlHelpA(GetDesktopWindow(), file.c_str(), gui::HtmlHelpUnits::kDisplayTopic, 0),
              nullptr);
    FlushEvents();
    EXPECT_TRUE(HelpWindows().empty());

    FakeHost host;
    OtherHandler before;
    host.SetHelpSystem(&before);
    {
        gui::THookHelpSystem hook(file, "", 0, host);
        EXPECT_EQ(host.CurrentHelpSystem(), &hook);
    }
    EXPECT_EQ(host.CurrentHelpSystem(), &before);
}

// What the help button does: the fixture's default topic in a window owned by the desktop,
// named by its full path or, as the program names its file, by the bare name (the viewer looks for
// that in the current directory).
TEST_F(HtmlHelpTest, DisplayTopicOpensHelpWindowAndCloseAllClosesIt)
{
    if (!HelpBuilt)
        GTEST_SKIP() << "built without chmcmd: no help file";
    ASSERT_EQ(GetFileAttributesA(FixtureHelpFile().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << FixtureHelpFile();
    for (const std::string& name : {FixtureHelpFile(), std::string("help-fixture.chm")})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SetCurrentDirectoryA(ExeDirectory().c_str()));
        HWND window =
            gui::HtmlHelpUnits::HtmlHelpA(GetDesktopWindow(), name.c_str(), gui::HtmlHelpUnits::kDisplayTopic, 0);
        FlushEvents();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(HelpWindows(), std::vector<HWND>{window});
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(gui::WindowText(window), "Hilfe-Testdatei") << "the title of the project's window";
        EXPECT_NE(FindWindowExA(window, nullptr, nullptr, nullptr), nullptr) << "has its panes";

        gui::HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, gui::HtmlHelpUnits::kCloseAll, 0);
        FlushEvents();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(HelpWindows().empty());
    }
}

// The wide entry point takes a full path in a folder whose name Windows-1252 cannot write
// ("Проверка", Cyrillic): the ANSI path of that folder would hold question marks.
TEST_F(HtmlHelpTest, WideEntryPointOpensAFileInAFolderWithACyrillicName)
{
    if (!HelpBuilt)
        GTEST_SKIP() << "built without chmcmd: no help file";
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"\u041f\u0440\u043e\u0432\u0435\u0440\u043a\u0430-" +
                                std::to_wstring(GetCurrentProcessId());
    const std::wstring file = folder + L"\\hilfe.chm";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string fixture = FixtureHelpFile();
    ASSERT_TRUE(CopyFileW(std::wstring(fixture.begin(), fixture.end()).c_str(), file.c_str(), FALSE));

    HWND window = gui::HtmlHelpUnits::HtmlHelpW(GetDesktopWindow(), file.c_str(), gui::HtmlHelpUnits::kDisplayTopic, 0);
    FlushEvents();
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(HelpWindows(), std::vector<HWND>{window});
    EXPECT_EQ(gui::WindowText(window), "Hilfe-Testdatei") << "the title of the project's window";

    gui::HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, gui::HtmlHelpUnits::kCloseAll, 0);
    FlushEvents();
    EXPECT_TRUE(HelpWindows().empty());
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

// Only an existing file in the exe's own folder is named, whatever the current folder holds.
TEST_F(HtmlHelpTest, FileBesideProgramNamesOnlyAnExistingFileInTheExeFolder)
{
    if (!HelpBuilt)
        GTEST_SKIP() << "built without chmcmd: no help file";
    const std::string fixture = FixtureHelpFile(); // beside this test program
    EXPECT_EQ(gui::HtmlHelpUnits::FileBesideProgram(L"help-fixture.chm"), std::wstring(fixture.begin(), fixture.end()));

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string other = std::string(temp) + "tarnwerk-beside-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(fixture.c_str(), (other + "\\only-here.chm").c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryA(other.c_str()));
    struct Case
    {
        const wchar_t* name;
        const char* why;
    };
    const Case missing[] = {
        {L"only-here.chm", "in the current folder, not beside the exe"},
        {L"no-such-file.chm", "nowhere"},
    };
    for (const Case& c : missing)
        EXPECT_EQ(gui::HtmlHelpUnits::FileBesideProgram(c.name), std::wstring()) << c.why;
    // A folder of that name beside the exe is no file either.
    const std::string besideFolder = ExeDirectory() + "tarnwerk-folder.chm";
    ASSERT_TRUE(CreateDirectoryA(besideFolder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT_EQ(gui::HtmlHelpUnits::FileBesideProgram(L"tarnwerk-folder.chm"), std::wstring()) << "a folder";
    RemoveDirectoryA(besideFolder.c_str());

    SetCurrentDirectoryA(startDirectory_.c_str());
    DeleteFileA((other + "\\only-here.chm").c_str());
    RemoveDirectoryA(other.c_str());
}

TEST_F(HtmlHelpTest, HookInstallsItselfAndGivesThePreviousHandlerBack)
{
    FakeHost host;
    OtherHandler before;
    host.SetHelpSystem(&before);
    {
        gui::THookHelpSystem outer("", "", 0, host);
        EXPECT_EQ(host.CurrentHelpSystem(), &outer);
        EXPECT_EQ(host.HandedBackTo(&outer), &before);
        {
            gui::THookHelpSystem inner("", "", 0, host);
            EXPECT_EQ(host.CurrentHelpSystem(), &inner);
            EXPECT_EQ(host.HandedBackTo(&inner), &outer);
        }
        EXPECT_EQ(host.CurrentHelpSystem(), &outer);
    }
    EXPECT_EQ(host.CurrentHelpSystem(), &before);

    // The program's own hook, on a host without a handler.
    FakeHost empty;
    {
        gui::THookHelpSystem hook("", "", 0, empty);
        EXPECT_EQ(empty.CurrentHelpSystem(), &hook);
    }
    EXPECT_EQ(empty.CurrentHelpSystem(), nullptr);
}

// Freeing the hook closes the help windows with host type 0 (the program's), not with the types of
// external help programs.
TEST_F(HtmlHelpTest, DestroyingTheHookClosesHelpWindowsWithHostTypeZero)
{
    if (!HelpBuilt)
        GTEST_SKIP() << "built without chmcmd: no help file";
    const struct
    {
        int hostType;
        bool closes;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& row : cases)
    {
        SCOPED_TRACE("host type " + std::to_string(row.hostType));
        FakeHost host;
        HWND window = nullptr;
        {
            gui::THookHelpSystem hook("", "", row.hostType, host);
            window = gui::HtmlHelpUnits::HtmlHelpA(GetDesktopWindow(), FixtureHelpFile().c_str(),
                                                   gui::HtmlHelpUnits::kDisplayTopic, 0);
            FlushEvents();
            ASSERT_NE(window, nullptr);
        }
        FlushEvents();
        EXPECT_EQ(IsWindow(window) == FALSE, row.closes);
        gui::HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, gui::HtmlHelpUnits::kCloseAll, 0);
        FlushEvents();
        EXPECT_TRUE(HelpWindows().empty());
    }
}

} // namespace
