#include "gui/SafeLoad.h"

#include <windows.h>

namespace gui
{

bool HardenDllSearch()
{
    using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);
    bool restricted = false;
    if (HMODULE kernel = GetModuleHandleA("kernel32.dll"))
    {
        auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesProc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
        if (setDefault != nullptr)
            restricted = setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
    }
    // An empty string takes the current directory out of the standard search order.
    SetDllDirectoryA("");
    return restricted;
}

} // namespace gui
