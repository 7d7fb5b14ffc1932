/* Keeps the private Wine prefix's desktop and services alive between test processes, so each test
   program starts warm instead of paying for a wineserver start-up. With an argument it returns as
   soon as the desktop exists, so that a caller can wait for it. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)show;
    GetDesktopWindow();
    if (commandLine && *commandLine)
        return 0;
    Sleep(INFINITE);
    return 0;
}
