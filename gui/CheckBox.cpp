#include "gui/CheckBox.h"

#include "gui/XPMenu.h"

#include <algorithm>

namespace gui
{

namespace
{
constexpr int kBoxSize = 13;   // the square box (96 dots per inch)
constexpr int kCaptionGap = 3; // between box and caption
// The box while the mouse button holds it: this many percent of the check-mark colour over the
// window colour.
constexpr int kPressedTint = 20;
// The tick, in thirteenths of the box (its shape at 96 dots per inch): it starts kTickLeft in and
// kTickTop down, goes kTickDown down to the right, then kTickUp up to the right; kTickStrokes
// strokes one pixel below each other make it as thick.
constexpr int kTickGrid = kBoxSize;
constexpr int kTickLeft = 3;
constexpr int kTickTop = 5;
constexpr int kTickDown = 2;
constexpr int kTickUp = 4;
constexpr int kTickStrokes = 3;
} // namespace

Status CheckBox::Create(const BuildContext& context)
{
    // Created in the look, it is drawn by the layer from the start and keeps its tick itself.
    const DWORD type = context.look ? BS_OWNERDRAW : BS_AUTOCHECKBOX | BS_LEFT;
    return CreateWindowFor(context, WindowClass{"BUTTON", WS_VISIBLE | type}.Focusable());
}

bool CheckBox::Checked() const
{
    return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::SetChecked(bool checked)
{
    SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

Status CheckBox::SetCaption(const std::string& caption)
{
    Status set = Control::SetCaption(caption);
    InvalidateRect(hwnd_, nullptr, TRUE);
    return set;
}

bool CheckBox::OnCommand(WORD code, LRESULT& result)
{
    if (code == BN_CLICKED && look_)
    {
        // What BS_AUTOCHECKBOX would do: a click toggles the tick.
        checked_ = !checked_;
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    return FireClick(code, BN_CLICKED, result);
}

LRESULT CheckBox::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (look_)
    {
        switch (message)
        {
        case BM_GETCHECK:
            return checked_ ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            if (checked_ != (wParam == BST_CHECKED))
            {
                checked_ = wParam == BST_CHECKED;
                InvalidateRect(hwnd_, nullptr, FALSE);
            }
            return 0;
        case WM_MOUSEMOVE:
        case WM_MOUSELEAVE:
            if (TrackHot(message))
                InvalidateRect(hwnd_, nullptr, FALSE);
            break;
        case WM_PRINTCLIENT:
            PaintClient(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
        }
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

void CheckBox::PaintContent(HDC dc, const RECT& client)
{
    if (!look_)
        return;
    const bool focused = GetFocus() == hwnd_;
    const bool enabled = IsWindowEnabled(hwnd_) != FALSE;
    const bool pressed = (SendMessageA(hwnd_, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    FillRect(dc, &client, ColourBrush());

    const int size = scale_(kBoxSize);
    RECT box{client.left, client.top + (client.bottom - client.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    PaintBox(dc, box, enabled, pressed, focused);
    if (checked_)
        PaintTick(dc, box, enabled);
    PaintCaption(dc, RECT{box.right + scale_(kCaptionGap), client.top, client.right, client.bottom}, enabled, focused);
}

void CheckBox::PaintBox(HDC dc, const RECT& box, bool enabled, bool pressed, bool focused)
{
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    COLORREF inside = enabled ? window : GetSysColor(COLOR_BTNFACE);
    if (pressed)
        inside = Blend(look_->CheckMarkColour(), window, kPressedTint);
    Brush fill(CreateSolidBrush(inside));
    FillRect(dc, &box, fill.Get());
    Brush frame(CreateSolidBrush(look_->FrameColour(Hot() || focused)));
    FrameRect(dc, &box, frame.Get());
}

void CheckBox::PaintTick(HDC dc, const RECT& box, bool enabled)
{
    // A tick of pixel-wide strokes: down from the left, then up to the right.
    Pen pen(CreatePen(PS_SOLID, 1, enabled ? look_->CheckMarkColour() : GetSysColor(COLOR_GRAYTEXT)));
    SelectScope selectPen(dc, pen.Get());
    const int size = box.right - box.left;
    const int x = box.left + size * kTickLeft / kTickGrid;
    const int y = box.top + size * kTickTop / kTickGrid;
    const int down = size * kTickDown / kTickGrid + 1;
    const int up = size * kTickUp / kTickGrid + 1;
    for (int stroke = 0; stroke < kTickStrokes; ++stroke)
    {
        POINT points[3] = {
            {x, y + stroke}, {x + down, y + down + stroke}, {x + down + up + 1, y + down - up - 1 + stroke}};
        Polyline(dc, points, 3);
    }
}

void CheckBox::PaintCaption(HDC dc, RECT text, bool enabled, bool focused)
{
    const std::string caption = Caption();
    SelectScope selectFont(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, enabled ? fontColour_.Resolve() : GetSysColor(COLOR_GRAYTEXT));
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    if (SendMessageA(hwnd_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL)
        format |= DT_HIDEPREFIX;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, format);
    if (focused && !caption.empty())
    {
        RECT measured{0, 0, 0, 0};
        DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, format | DT_CALCRECT);
        // Round the caption, as high as the control: the text keeps clear of the dots.
        RECT focus{text.left - 2, text.top, std::min(text.left + measured.right + 2, text.right), text.bottom};
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        DrawFocusRect(dc, &focus);
    }
}

} // namespace gui
