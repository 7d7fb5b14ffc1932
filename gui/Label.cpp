/*
 * Wraps a system static control and fits its window to its text unless the size is fixed. Create
 * and SetCaption both measure through TextSize, so the first size and later ones follow one rule.
 * Clicks arrive through OnCommand, while SubclassProc answers only the cursor message itself and
 * passes the rest on.
 */
#include "gui/Label.h"

namespace gui
{

Status Label::Create(const BuildContext& context)
{
    DWORD style = WS_VISIBLE | SS_LEFT;
    if (Has(context.row.flags, Flags::NoPrefix))
        style |= SS_NOPREFIX;
    // Without this style a static control reports no clicks and lets the mouse through to its
    // parent.
    if (context.onClick || context.row.hint)
        style |= SS_NOTIFY;
    // Created at the size of its text, measured from the row's caption: resizing it afterwards
    // would cost a round of window messages and a read of the caption it was just given.
    BuildContext sized = context;
    if (!Has(context.row.flags, Flags::FixedSize))
    {
        const SIZE size = TextSize(context.font, context.row.flags, context.row.caption ? context.row.caption : "");
        sized.bounds.width = size.cx;
        sized.bounds.height = size.cy;
    }
    return CreateWindowFor(sized, {"STATIC", style});
}

Status Label::SetCaption(const std::string& caption)
{
    Status set = Control::SetCaption(caption);
    if (set.Ok() && !Has(flags_, Flags::FixedSize))
    {
        const SIZE size = TextSize(font_, flags_, caption.c_str());
        SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
    return set;
}

SIZE Label::TextSize(HFONT font, Flags flags, const char* caption)
{
    ClientDC screen(nullptr);
    SelectScope select(screen.Get(), font);
    RECT text{0, 0, 0, 0};
    UINT format = DT_CALCRECT | DT_LEFT | DT_EXPANDTABS;
    if (Has(flags, Flags::NoPrefix))
        format |= DT_NOPREFIX;
    // An empty text gets width 0 but the height of one line, so the label keeps its line height.
    if (!*caption)
    {
        TEXTMETRICA metrics{};
        GetTextMetricsA(screen.Get(), &metrics);
        text.bottom = metrics.tmHeight;
    }
    else
    {
        DrawTextA(screen.Get(), caption, -1, &text, format);
    }
    return SIZE{text.right, text.bottom};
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
        // TRUE ends the handling here; passing the message on would let the default procedure set
        // the cursor again.
        return TRUE;
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

} // namespace gui
