/* Keeps the private Wine prefix's desktop and services alive between test processes, so each test
   program starts warm instead of paying for a wineserver start-up. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance; (void)previous; (void)commandLine; (void)show;
    GetDesktopWindow();
    Sleep(INFINITE);
    return 0;
}
