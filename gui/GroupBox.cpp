#include "gui/GroupBox.h"

#include "gui/XPMenu.h"

namespace gui
{

namespace
{
// The caption starts this far from the left edge of the frame (96 dots per inch).
constexpr int kCaptionIndent = 8;
} // namespace

Status GroupBox::Create(const BuildContext& context)
{
    return CreateWindowFor(context,
                           WindowClass{"gui.GroupBox", WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT}.Own());
}

Status GroupBox::SetCaption(const std::string& caption)
{
    Status set = Control::SetCaption(caption);
    InvalidateRect(hwnd_, nullptr, TRUE);
    return set;
}

void GroupBox::PaintContent(HDC dc, const RECT& client)
{
    FillRect(dc, &client, ColourBrush());
    SelectScope selectFont(dc, font_);
    const std::string caption = Caption();
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);

    RECT frame = client;
    frame.top += metrics.tmHeight / 2;
    if (look_)
    {
        // Flat: one line a shade darker than the face.
        Brush line(CreateSolidBrush(look_->GroupFrameColour()));
        FrameRect(dc, &frame, line.Get());
    }
    else
    {
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    }

    if (caption.empty())
        return;
    RECT text{client.left + scale_(kCaptionIndent), client.top, client.right, client.top + metrics.tmHeight};
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_CALCRECT);
    // The caption interrupts the line: it is drawn on the face colour.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, colour_.IsDefault() ? GetSysColor(COLOR_BTNFACE) : colour_.Resolve());
    SetTextColor(dc, IsWindowEnabled(hwnd_) ? fontColour_.Resolve() : GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE);
}

} // namespace gui
