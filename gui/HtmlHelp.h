// The HTML Help units: the viewer's entry point, loaded once at start-up from the HTML Help control
// that Windows registers, and THookHelpSystem, the help handler that serves help requests through it.
#pragma once

#include "gui/HelpSystem.h"

#include <windows.h>

#include <string>

namespace gui
{

namespace HtmlHelpUnits
{

// Where Windows registers the HTML Help control (under HKEY_CLASSES_ROOT); its default value is the
// file name of the control.
inline constexpr const char kControlKey[] = "CLSID\\{adb880a6-d8ff-11cf-9377-00aa003b7a11}\\InprocServer32";

// Commands of the viewer's entry point used by the program.
inline constexpr UINT kDisplayTopic = 0x0000; // HH_DISPLAY_TOPIC
inline constexpr UINT kCloseAll = 0x0012;     // HH_CLOSE_ALL

// Looks up the registered control under `root`\`subKey` (default value, REG_SZ or REG_EXPAND_SZ),
// loads it and takes its entry point "HtmlHelpA". A viewer loaded before is released first.
// The control is loaded only from an absolute path to an existing file, and its own imports are
// resolved beside it, so a file of the same name in the current directory is never picked up.
// Returns Loaded(). The program calls it once with the defaults before any window exists; the other
// key is for tests that need an unregistered, relative or missing control.
bool Load(HKEY root = HKEY_CLASSES_ROOT, const char* subKey = kControlKey);

// Frees the control. The program calls it after the main window is destroyed (so every help window
// is closed first); harmless when nothing is loaded.
void Release();

// True while the entry point is loaded.
bool Loaded();

// The file the control was loaded from (empty while nothing is loaded).
const std::string& ViewerPath();

// Calls the viewer's entry point; returns null without calling anything when it is not loaded.
HWND HtmlHelpA(HWND caller, const char* file, UINT command, DWORD_PTR data);

// The same with the viewer's wide entry point "HtmlHelpW", taken from the same control, so that a file
// in a folder whose name the ANSI code page cannot write is still found. A control without it gets
// the name through HtmlHelpA when the ANSI code page writes it exactly; otherwise nothing is called.
// Returns null without calling anything when the viewer is not loaded.
HWND HtmlHelpW(HWND caller, const wchar_t* file, UINT command, DWORD_PTR data);

// The full path of the file `name` in the folder of the program's exe (GetModuleFileNameW), or an
// empty string when no such file is there.
std::wstring FileBesideProgram(const wchar_t* name);

} // namespace HtmlHelpUnits

// The help handler of the HTML Help units. While it exists it is the host's help handler; it gives
// the host the one installed before back when it is destroyed.
//   hostType 0: the HTML Help API inside the process (the program's);
//   hostType 1, 2: external help programs.
// The default help file and the window definition would name what a help request shows; no
// request reaches the handler (see HelpSystem), so they are taken as the program passes them and
// not kept.
class THookHelpSystem final : public HelpSystem
{
public:
    THookHelpSystem(const std::string& defaultHelpFile, const std::string& windowDefinition, int hostType,
                    HelpSystemHost& host);
    // With host type 0 and the viewer loaded it closes every help window of the process
    // (HH_CLOSE_ALL), then reinstalls the previous handler.
    ~THookHelpSystem() override;

    THookHelpSystem(const THookHelpSystem&) = delete;
    THookHelpSystem& operator=(const THookHelpSystem&) = delete;

private:
    const int hostType_;
    HelpSystemHost& host_;
    HelpSystem* const previous_;
};

} // namespace gui
