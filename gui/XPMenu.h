// The flat look. Switched on while its form is built, it restyles the controls of the kinds it is
// set to that exist at that moment (components built later keep their own look). Its colours come
// from the system colours each time a control draws (UseSystemColors); the menu settings are kept
// for completeness and show nowhere, since the look takes over no menu.
#pragma once

#include "gui/Colour.h"
#include "gui/Component.h"
#include "gui/Font.h"

namespace gui
{

// The kinds of controls and containers the look restyles.
enum XPControl : unsigned
{
    xcButton = 1u << 0,
    xcBitBtn = 1u << 1,
    xcEdit = 1u << 2,
    xcMemo = 1u << 3,
    xcCheckBox = 1u << 4,
    xcAllControls = xcButton | xcBitBtn | xcEdit | xcMemo | xcCheckBox,
};
enum XPContainer : unsigned
{
    xccGroupBox = 1u << 0,
    xccAllContainers = xccGroupBox,
};

struct XPMenuSettings
{
    bool Active = true;
    bool UseSystemColors = true;
    unsigned XPControls = xcAllControls;
    unsigned XPContainers = xccAllContainers;
    bool AutoDetect = false;
    int DimLevel = 30;     // glyphs drawn this many percent paler while the mouse is elsewhere
    int GrayLevel = 10;    // disabled glyphs: grey, and this many percent paler
    int IconWidth = 24;
    bool DrawSelect = true;
    bool OverrideOwnerDraw = false;
    bool Gradient = false;
    bool FlatMenu = false;
    FontSpec Font{"Microsoft Sans Serif", 11, FW_NORMAL, false, false, ANSI_CHARSET, SystemColour(COLOR_MENUTEXT)};
    Colour Color = clBtnFace;
    Colour IconBackColor = clBtnFace;
    Colour MenuBarColor = clBtnFace;
    Colour SeparatorColor = clBtnFace;
    Colour SelectColor = SystemColour(COLOR_HIGHLIGHT);
    Colour SelectBorderColor = SystemColour(COLOR_HIGHLIGHT);
    Colour CheckedColor = SystemColour(COLOR_HIGHLIGHT);
    Colour SelectFontColor = SystemColour(COLOR_MENUTEXT);
    Colour DisabledColor = SystemColour(COLOR_INACTIVECAPTION);
};

class XPMenu : public Component
{
public:
    explicit XPMenu(const XPMenuSettings& settings) : settings_(settings) {}

    Kind GetKind() const override { return Kind::XPMenu; }
    const XPMenuSettings& Settings() const { return settings_; }
    bool Active() const { return active_; }

    // The colours of the look, from the system colours at the time of the call.
    COLORREF FaceColour() const;
    // Edit fields and text areas: the frame, and the frame under the mouse or with the focus.
    COLORREF FrameColour(bool hotOrFocused) const;
    // Buttons: face and rounded frame; lighter with a tint of the highlight under the mouse or with
    // the focus, darker with more of the highlight while pressed.
    COLORREF ButtonFaceColour(bool hotOrFocused, bool pressed) const;
    COLORREF ButtonFrameColour(bool hotOrFocused) const;
    COLORREF CheckMarkColour() const;
    COLORREF GroupFrameColour() const;
    // Glyphs are paler by DimLevel percent when dimmed (on displays of 16 or more bits per pixel).
    bool DimsGlyphs() const;

protected:
    void Create(const BuildContext& context) override;

private:
    XPMenuSettings settings_;
    bool active_ = false;
};

// Kept for the name the program's description uses.
using TXPMenu = XPMenu;

} // namespace gui
