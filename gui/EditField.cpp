#include "gui/EditField.h"

#include "gui/PopupMenu.h"
#include "gui/XPMenu.h"

#include <windowsx.h>

namespace gui
{

DWORD EditField::EditStyle(const BuildContext&) const
{
    return ES_AUTOHSCROLL;
}

Status EditField::Create(const BuildContext& context)
{
    // No border and no 3-D edge: neither WS_BORDER nor WS_EX_CLIENTEDGE.
    return CreateWindowFor(context, WindowClass{"EDIT", WS_VISIBLE | EditStyle(context)}.Focusable().FramedByLook());
}

void EditField::Prepare(const BuildContext& context)
{
    // The most characters typing and pasting leave (0: the control's own maximum). Text set by
    // the program (SetText, WM_SETTEXT) is not cut.
    SendMessageA(hwnd_, EM_SETLIMITTEXT, static_cast<WPARAM>(context.row.maxLength.Value()), 0);
}

void EditField::SetPopupMenu(PopupMenu* menu)
{
    popup_ = menu;
}

void EditField::PaintFrame(HDC dc)
{
    if (!look_)
        return;
    RECT window{};
    GetWindowRect(hwnd_, &window);
    RECT frame{0, 0, window.right - window.left, window.bottom - window.top};
    Brush brush(CreateSolidBrush(look_->FrameColour(Hot() || Focused())));
    FrameRect(dc, &frame, brush.Get());
}

void EditField::RedrawFrame()
{
    if (!look_)
        return;
    WindowDC dc(hwnd_);
    PaintFrame(dc.Get());
}

LRESULT EditField::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CONTEXTMENU:
        if (popup_)
        {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (lParam == -1)
            {
                // The context-menu key: at the upper left corner of the field.
                RECT window{};
                GetWindowRect(hwnd_, &window);
                at = POINT{window.left, window.top};
            }
            if (GetFocus() != hwnd_)
                ::SetFocus(hwnd_);
            popup_->Popup(at.x, at.y, GetAncestor(hwnd_, GA_ROOT));
            return 0;
        }
        break;
    case WM_NCCALCSIZE:
        if (look_)
        {
            RECT* proposed =
                wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
            InflateRect(proposed, -1, -1);
        }
        break;
    case WM_NCPAINT: {
        const LRESULT result = DefSubclassProc(hwnd_, message, wParam, lParam);
        RedrawFrame();
        return result;
    }
    case WM_PRINT:
        if (look_ && (lParam & PRF_NONCLIENT))
        {
            // The client area is printed here, moved inside the frame (the default would print it
            // at the window's origin on some systems and so over the frame).
            auto dc = reinterpret_cast<HDC>(wParam);
            DefSubclassProc(hwnd_, message, wParam, lParam & ~static_cast<LPARAM>(PRF_CLIENT | PRF_ERASEBKGND));
            if (lParam & PRF_CLIENT)
            {
                RECT window{}, client{};
                GetWindowRect(hwnd_, &window);
                GetClientRect(hwnd_, &client);
                POINT origin{0, 0};
                ClientToScreen(hwnd_, &origin);
                const int saved = SaveDC(dc);
                OffsetViewportOrgEx(dc, origin.x - window.left, origin.y - window.top, nullptr);
                IntersectClipRect(dc, 0, 0, client.right, client.bottom);
                if (lParam & PRF_ERASEBKGND)
                    SendMessageA(hwnd_, WM_ERASEBKGND, wParam, 0);
                SendMessageA(hwnd_, WM_PRINTCLIENT, wParam, lParam);
                RestoreDC(dc, saved);
            }
            PaintFrame(dc);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        if (TrackHot(message))
            RedrawFrame();
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        const LRESULT result = DefSubclassProc(hwnd_, message, wParam, lParam);
        RedrawFrame();
        return result;
    }
    default:
        break;
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

} // namespace gui
