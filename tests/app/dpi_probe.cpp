// Builds the main window in a process of its own and writes what the screen resolution made of it
// into the file named by its argument: one line per window,
//   dpi <LOGPIXELSY>
//   textheight <line height of the window font>
//   frame <left> <top>          client <width> <height>
//   <name> <left> <top> <width> <height> <font height>   (place in the parent's client area)
#include "app/Unit1.h"

#include <cstdio>
#include <memory>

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
    std::fprintf(out, "textheight %d\n", gui::TextHeight(form->FormFont()));
    RECT frame{}, client{};
    GetWindowRect(form->Handle(), &frame);
    GetClientRect(form->Handle(), &client);
    std::fprintf(out, "frame %ld %ld\nclient %ld %ld\n", frame.left, frame.top, client.right, client.bottom);
    for (gui::Component* component : form->Components())
    {
        auto* control = dynamic_cast<gui::Control*>(component);
        if (!control || !control->Handle())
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
