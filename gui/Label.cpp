#include "gui/Label.h"

namespace gui
{

Status Label::Create(const BuildContext& context)
{
    DWORD style = WS_VISIBLE | SS_LEFT;
    if (Has(context.row.flags, Flags::NoPrefix))
        style |= SS_NOPREFIX;
    if (context.onClick || context.row.hint)
        style |= SS_NOTIFY;
    if (Status created = CreateWindowFor(context, {"STATIC", style}); !created.Ok())
        return created;
    AutoSize();
    return {};
}

Status Label::SetCaption(const std::string& caption)
{
    Status set = Control::SetCaption(caption);
    AutoSize();
    return set;
}

void Label::AutoSize()
{
    if (Has(flags_, Flags::FixedSize))
        return;
    const std::string caption = Caption();
    ClientDC screen(nullptr);
    SelectScope select(screen.Get(), font_);
    RECT text{0, 0, 0, 0};
    UINT format = DT_CALCRECT | DT_LEFT | DT_EXPANDTABS;
    if (Has(flags_, Flags::NoPrefix))
        format |= DT_NOPREFIX;
    if (caption.empty())
    {
        TEXTMETRICA metrics{};
        GetTextMetricsA(screen.Get(), &metrics);
        text.bottom = metrics.tmHeight;
    }
    else
    {
        DrawTextA(screen.Get(), caption.c_str(), static_cast<int>(caption.size()), &text, format);
    }
    SetWindowPos(hwnd_, nullptr, 0, 0, text.right, text.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

bool Label::OnCommand(WORD code, LRESULT& result)
{
    return FireClick(code, STN_CLICKED, result);
}

LRESULT Label::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR && Has(flags_, Flags::HandCursor))
    {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

} // namespace gui
