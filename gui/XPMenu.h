// The flat look. Switched on while its form is built, it has the controls of the kinds it is set to
// that come before it in the form's table, which the form creates in it (components built later
// keep their own look). Its colours come from the system colours each time a control draws
// (UseSystemColors). The class, its kinds and its settings keep the names the forms' definition
// tables use for the look component (TXPMenu, xcBitBtn, DimLevel...).
#pragma once

#include "gui/Colour.h"
#include "gui/Component.h"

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

// The settings the look reads. A look component also has menu settings (menu font, icon width,
// gradient, menu colours); they would show nowhere, since the look takes over no menu, and are not
// kept.
struct XPMenuSettings
{
    bool Active = true;
    bool UseSystemColors = true; // the face from the system's colours each time a control draws
    unsigned XPControls = xcAllControls;
    unsigned XPContainers = xccAllContainers;
    int DimLevel = 30;        // glyphs drawn this many percent paler while the mouse is elsewhere
    int GrayLevel = 10;       // disabled glyphs: grey, and this many percent paler
    Colour Color = clBtnFace; // the face while UseSystemColors is off
    Colour SelectColor = SystemColour(COLOR_HIGHLIGHT);
    Colour SelectBorderColor = SystemColour(COLOR_HIGHLIGHT);
    Colour CheckedColor = SystemColour(COLOR_HIGHLIGHT);
};

class TXPMenu : public Component
{
public:
    explicit TXPMenu(const XPMenuSettings& settings) : settings_(settings) {}

    Kind GetKind() const override { return Kind::TXPMenu; }
    const XPMenuSettings& Settings() const { return settings_; }
    // Whether the look, switched on, restyles controls of this kind.
    bool Takes(Kind kind) const;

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
    Status Create(const BuildContext& context) override;

private:
    XPMenuSettings settings_;
};

} // namespace gui
