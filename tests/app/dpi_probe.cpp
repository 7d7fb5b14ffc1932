// Builds the main window in a process of its own and writes what the screen resolution made of it
// into the file named by its argument: one line per window,
//   dpi <LOGPIXELSY>
//   textheight <line height of the window font>
//   screen <width> <height>     work <left> <top> <right> <bottom>   (the primary monitor's work area)
//   frame <left> <top> <right> <bottom>          client <width> <height>
//   <name> <left> <top> <width> <height> <font height>   (place in the parent's client area)
#include "app/Unit1.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
int FontHeight(HWND window)
{
    auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    LOGFONTA logFont{};
    if (!font || !GetObjectA(font, sizeof logFont, &logFont))
        return 0;
    return logFont.lfHeight;
}

BOOL CALLBACK Collect(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 3;
    if (!gui::App().Initialize().Ok())
        return 4;
    auto form = gui::MakeForm<TForm1>();
    if (!form->BuildStatus().Ok())
        return 5;
    {
        gui::ClientDC screen(nullptr);
        std::fprintf(out, "dpi %d\n", GetDeviceCaps(screen.Get(), LOGPIXELSY));
    }
    std::fprintf(out, "textheight %d\n",
                 gui::TextHeight(reinterpret_cast<HFONT>(SendMessageA(form->Handle(), WM_GETFONT, 0, 0))));
    RECT frame{}, client{};
    GetWindowRect(form->Handle(), &frame);
    GetClientRect(form->Handle(), &client);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    std::fprintf(out, "screen %d %d\nwork %ld %ld %ld %ld\n", GetSystemMetrics(SM_CXSCREEN),
                 GetSystemMetrics(SM_CYSCREEN), monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
                 monitor.rcWork.bottom);
    std::fprintf(out, "frame %ld %ld %ld %ld\nclient %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom,
                 client.right, client.bottom);
    // Every window of the form, whatever its depth: each belongs to one of its controls.
    std::vector<HWND> windows;
    EnumChildWindows(form->Handle(), Collect, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows)
    {
        const gui::Control* control = gui::Control::FromHandle(window);
        if (!control)
            continue;
        RECT r{};
        GetWindowRect(control->Handle(), &r);
        MapWindowPoints(nullptr, GetParent(control->Handle()), reinterpret_cast<POINT*>(&r), 2);
        std::fprintf(out, "%s %ld %ld %ld %ld %d\n", control->Name().c_str(), r.left, r.top, r.right - r.left,
                     r.bottom - r.top, FontHeight(control->Handle()));
    }
    std::fclose(out);
    return 0;
}
