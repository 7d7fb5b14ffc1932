// Message pumping for GUI tests, in the manner of Wine's conformance tests.
#pragma once

#include <windows.h>

#include <string>

namespace tarnwerk::test
{

// Hands every message of the thread to `handle` until none has arrived for `quietMs` milliseconds,
// or `limitMs` have passed (windows that keep posting to themselves cannot hang a test).
template <class Handle>
void PumpUntilQuiet(DWORD quietMs, DWORD limitMs, Handle handle)
{
    const DWORD start = GetTickCount();
    for (;;)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            handle(msg);
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limitMs)
            return;
        const DWORD wait = quietMs < limitMs - elapsed ? quietMs : limitMs - elapsed;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT) == WAIT_TIMEOUT)
            return;
    }
}

// The plain loop: translated and dispatched.
inline void FlushEvents(DWORD quietMs = 20, DWORD limitMs = 500)
{
    PumpUntilQuiet(quietMs, limitMs, [](const MSG& msg) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    });
}

#ifndef TARNWERK_HELP_BUILT
#define TARNWERK_HELP_BUILT 1
#endif
// Whether the build compiled the help files (that needs chmcmd); cases that open one skip without.
inline constexpr bool HelpBuilt = TARNWERK_HELP_BUILT != 0;

// Folder of the running test program (where the build puts the help file and fixtures), with a
// trailing backslash.
inline std::string ExeDirectory()
{
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

} // namespace tarnwerk::test
