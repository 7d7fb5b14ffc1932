// Loaded into the program by the endurance driver (a remote thread calls LoadLibraryA, a second
// one CountGdiObjects) to count its GDI objects from inside, where GetGuiResources has nothing to
// say (it returns 0 under Wine). The count walks the process's GDI handle table: Wine accepts a
// handle of index i with the upper word 0 for whatever generation the slot holds, so
// GetObjectType tells whether slot i holds a live object. Stock objects are counted too; the
// driver compares counts, not absolute values.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI CountGdiObjects(LPVOID)
{
    // On Windows the real counter works; use it where it does.
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported)
        return reported;
    DWORD count = 0;
    for (ULONG_PTR index = 1; index <= 0xFFFF; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)))
            ++count;
    return count;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
