/*
 * Runs a BUTTON window that either Windows draws or PaintContent does, chosen once at creation.
 * Mouse and Enter both end in the button's own click notification, which OnCommand turns into the
 * click event; Click fires that event directly. Painting reads the pressed, focus and enabled
 * state from the window each time, so a change of look needs only a repaint.
 */
#include "gui/PushButton.h"

#include "gui/XPMenu.h"

namespace gui
{

namespace
{
// The flat look's button: the width and height of the ellipse that rounds its corners.
constexpr int kCornerRound = 5;
// The caption's area inside the face, and the focus rectangle inside the button.
constexpr int kLabelInset = 2;
constexpr int kFocusInset = 3;
} // namespace

Status PushButton::Create(const BuildContext& context)
{
    // Having a look in the context is what selects owner drawing.
    return CreateButton(context, context.look != nullptr);
}

Status PushButton::CreateButton(const BuildContext& context, bool ownerDrawn)
{
    ownerDrawn_ = ownerDrawn;
    const DWORD type = ownerDrawn ? BS_OWNERDRAW : BS_PUSHBUTTON;
    return CreateWindowFor(context, WindowClass{"BUTTON", WS_VISIBLE | type}.Focusable());
}

Status PushButton::SetCaption(const std::string& caption)
{
    Status set = Control::SetCaption(caption);
    // The caption is read when the button is painted, so a new one needs a repaint to show.
    InvalidateRect(hwnd_, nullptr, TRUE);
    return set;
}

void PushButton::Click()
{
    Fire(onClick_);
}

bool PushButton::OnCommand(WORD code, LRESULT& result)
{
    return FireClick(code, BN_CLICKED, result);
}

LRESULT PushButton::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_GETDLGCODE: {
        // Enter presses the focused button itself (the dialog keyboard would send IDOK instead).
        LRESULT code = DefSubclassProc(hwnd_, message, wParam, lParam);
        // lParam is null when the dialog code is asked for without a pending key message.
        const auto* pending = reinterpret_cast<const MSG*>(lParam);
        if (pending && pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
        {
            // BM_CLICK acts like a mouse press and release, so Enter reaches OnCommand by the same
            // way as the mouse.
            SendMessageA(hwnd_, BM_CLICK, 0, 0);
            return 0;
        }
        break;
    case WM_CHAR:
        // The key press was already handled at WM_KEYDOWN; the character that follows it is
        // swallowed.
        if (wParam == '\r')
            return 0;
        break;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        // TrackHot stands first so that it runs for both kinds of button; only the owner-drawn one
        // needs the repaint.
        if (TrackHot(message) && ownerDrawn_)
            InvalidateRect(hwnd_, nullptr, FALSE);
        break;
    case WM_PRINTCLIENT:
        if (ownerDrawn_)
        {
            PaintClient(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        // Reports the background as erased: PaintContent covers the whole client area, and erasing
        // first would flicker.
        if (ownerDrawn_)
            return 1;
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

void PushButton::PaintContent(HDC dc, const RECT& client)
{
    const LRESULT state = SendMessageA(hwnd_, BM_GETSTATE, 0, 0);
    const bool pressed = (state & BST_PUSHED) != 0;
    const bool focused = GetFocus() == hwnd_;
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    const bool hot = Hot() && enabled;
    const LRESULT ui = SendMessageA(hwnd_, WM_QUERYUISTATE, 0, 0);

    if (look_)
    {
        // RoundRect leaves the corners outside its curve untouched, so the whole client area is
        // filled first.
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        Brush face(CreateSolidBrush(look_->ButtonFaceColour(hot || focused, pressed)));
        Pen frame(CreatePen(PS_SOLID, 1, look_->ButtonFrameColour(hot || focused)));
        // The scopes are declared after the brush and the pen, so both are deselected before they
        // are deleted.
        SelectScope selectBrush(dc, face.Get());
        SelectScope selectPen(dc, frame.Get());
        RoundRect(dc, client.left, client.top, client.right, client.bottom, kCornerRound, kCornerRound);
    }
    else
    {
        RECT edge = client;
        DrawFrameControl(dc, &edge, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    }

    // A client area of 75 by 25 gives the label (2, 2)-(73, 23); while pressed it moves by one to
    // (3, 3)-(74, 24), so the caption seems to sink.
    RECT area = client;
    InflateRect(&area, -kLabelInset, -kLabelInset);
    if (pressed)
        OffsetRect(&area, 1, 1);
    SelectScope selectFont(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    PaintLabel(dc, area, hot, enabled);

    if (focused && !(ui & UISF_HIDEFOCUS))
    {
        RECT focus = client;
        InflateRect(&focus, -kFocusInset, -kFocusInset);
        // DrawCaption leaves its text colour in the DC, grey for a disabled button, so the colours
        // are set again for the focus rectangle.
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        DrawFocusRect(dc, &focus);
    }
}

void PushButton::PaintLabel(HDC dc, const RECT& area, bool, bool enabled)
{
    DrawCaption(dc, area, DT_CENTER, enabled);
}

void PushButton::DrawCaption(HDC dc, RECT area, UINT format, bool enabled)
{
    const std::string caption = Caption();
    const LRESULT ui = SendMessageA(hwnd_, WM_QUERYUISTATE, 0, 0);
    // DrawText centres vertically only together with DT_SINGLELINE.
    format |= DT_SINGLELINE | DT_VCENTER;
    // Hides the underline only: the "&" is still taken as a prefix and not drawn.
    if (ui & UISF_HIDEACCEL)
        format |= DT_HIDEPREFIX;
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &area, format);
}

} // namespace gui
