#include "gui/TextArea.h"

namespace gui
{

DWORD TextArea::EditStyle(const BuildContext& context) const
{
    // No ES_AUTOHSCROLL and no WS_HSCROLL: the lines wrap at the width.
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (Has(context.row.flags, Flags::VScroll))
        style |= WS_VSCROLL;
    return style;
}

LRESULT TextArea::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETDLGCODE)
    {
        // A multi-line edit asks for every key (DLGC_WANTALLKEYS): keep only Enter, so that Tab
        // moves on and Esc stays with the dialog keyboard.
        LRESULT code = EditField::SubclassProc(message, wParam, lParam);
        const auto* pending = reinterpret_cast<const MSG*>(lParam);
        const bool enter = pending && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN;
        if (!enter)
            code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
        return code;
    }
    return EditField::SubclassProc(message, wParam, lParam);
}

} // namespace gui
