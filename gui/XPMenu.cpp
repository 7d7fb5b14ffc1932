#include "gui/XPMenu.h"

namespace gui
{

namespace
{
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// The look's blends, in percent of the first colour (see Blend). Fields: the frame under the mouse
// or with the focus is the highlight over the window colour, otherwise the face darkened.
constexpr int kHotFrameHighlight = 60;
constexpr int kFrameFace = 75;
// Buttons: a pressed face is the highlight over the face; a hot face the face lightened towards
// white with a tint of the highlight; the frame of a hot button the highlight over the face,
// otherwise the face darkened.
constexpr int kPressedFaceHighlight = 40;
constexpr int kHotFaceLight = 40;
constexpr int kHotFaceHighlight = 15;
constexpr int kHotButtonFrameHighlight = 70;
constexpr int kButtonFrameFace = 60;
// Group boxes: the line is the face a shade darker.
constexpr int kGroupFrameFace = 80;

unsigned Bit(Kind kind)
{
    // clang-format off
    switch (kind)
    {
    case Kind::PushButton: return xcButton;
    case Kind::GlyphButton: return xcBitBtn;
    case Kind::EditField: return xcEdit;
    case Kind::TextArea: return xcMemo;
    case Kind::CheckBox: return xcCheckBox;
    default: return 0;
    }
    // clang-format on
}
} // namespace

bool TXPMenu::Takes(Kind kind) const
{
    if (!settings_.Active)
        return false;
    return kind == Kind::GroupBox ? (settings_.XPContainers & xccGroupBox) != 0
                                  : (settings_.XPControls & Bit(kind)) != 0;
}

Status TXPMenu::Create(const BuildContext&)
{
    // Nothing left to do at its own row: the controls before it that it takes were created in it
    // by the form; those built after it keep their own look.
    return {};
}

COLORREF TXPMenu::FaceColour() const
{
    return settings_.UseSystemColors ? GetSysColor(COLOR_BTNFACE) : settings_.Color.Resolve();
}

COLORREF TXPMenu::FrameColour(bool hotOrFocused) const
{
    if (hotOrFocused)
        return Blend(settings_.SelectBorderColor.Resolve(), GetSysColor(COLOR_WINDOW), kHotFrameHighlight);
    return Blend(FaceColour(), kBlack, kFrameFace);
}

COLORREF TXPMenu::ButtonFaceColour(bool hotOrFocused, bool pressed) const
{
    const COLORREF highlight = settings_.SelectColor.Resolve();
    if (pressed)
        return Blend(highlight, FaceColour(), kPressedFaceHighlight);
    if (hotOrFocused)
        return Blend(highlight, Blend(FaceColour(), kWhite, kHotFaceLight), kHotFaceHighlight);
    return FaceColour();
}

COLORREF TXPMenu::ButtonFrameColour(bool hotOrFocused) const
{
    if (hotOrFocused)
        return Blend(settings_.SelectBorderColor.Resolve(), FaceColour(), kHotButtonFrameHighlight);
    return Blend(FaceColour(), kBlack, kButtonFrameFace);
}

COLORREF TXPMenu::CheckMarkColour() const
{
    return settings_.CheckedColor.Resolve();
}

COLORREF TXPMenu::GroupFrameColour() const
{
    return Blend(FaceColour(), kBlack, kGroupFrameFace);
}

bool TXPMenu::DimsGlyphs() const
{
    ClientDC screen(nullptr);
    return GetDeviceCaps(screen.Get(), BITSPIXEL) * GetDeviceCaps(screen.Get(), PLANES) >= 16;
}

} // namespace gui
