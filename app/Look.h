// The program's look, shared by the main window (Unit1) and the about box (Unit2): the settings of
// the look component both forms carry, and the fonts and colours of their definition tables.
#pragma once

#include "gui/Colour.h"
#include "gui/Font.h"
#include "gui/XPMenu.h"

namespace look
{

// The fonts: WindowFont is the font of both forms, 8 pt at 96 dots per inch (so also the about box's
// Label5, Label6, Button1 and copyright lines, which take their form's font); then the main
// window's edit fields and encoded text areas; then the about box's name, version, address for
// reports and its two links.
// clang-format off
//                                         face             height weight     italic underline charset          colour
inline constexpr gui::FontSpec WindowFont {"MS Sans Serif", 11,    FW_NORMAL, false, false,    DEFAULT_CHARSET, gui::clWindowText};
inline constexpr gui::FontSpec EditFont   {"MS Sans Serif", 11,    FW_BOLD,   false, false,    DEFAULT_CHARSET, gui::clWindowText};
inline constexpr gui::FontSpec EncodedFont{"Courier New",   11,    FW_NORMAL, false, false,    ANSI_CHARSET,    gui::clWindowText};
inline constexpr gui::FontSpec TitleFont  {"Arial",         21,    FW_BOLD,   true,  false,    ANSI_CHARSET,    gui::clNavy};
inline constexpr gui::FontSpec VersionFont{"Arial",         11,    FW_BOLD,   false, false,    ANSI_CHARSET,    gui::clWindowText};
inline constexpr gui::FontSpec MailFont   {"Arial",         11,    FW_NORMAL, false, false,    ANSI_CHARSET,    gui::clWindowText};
inline constexpr gui::FontSpec LinkFont   {"MS Sans Serif", 11,    FW_NORMAL, false, true,     DEFAULT_CHARSET, gui::clNavy};
// clang-format on

inline constexpr gui::Colour Cream = gui::FixedColour(255, 255, 234); // #FFFFEA, the encoded text areas
inline constexpr gui::Colour Face = gui::clBtnFace;
inline constexpr gui::Colour Window = gui::clWindow;
inline constexpr gui::Colour None = gui::clDefault;

// The settings of both forms' XPMenu1. Its menu settings (menu font, icon width, gradient and the
// menu colours) are left out: the look takes over no menu, so they would show nowhere.
constexpr gui::XPMenuSettings MakeXPMenu1Settings()
{
    gui::XPMenuSettings s;
    s.Active = true;
    s.UseSystemColors = true;
    s.XPControls = gui::xcAllControls;
    s.XPContainers = gui::xccAllContainers;
    s.DimLevel = 30;
    s.GrayLevel = 10;
    s.Color = gui::clBtnFace;
    s.SelectColor = s.SelectBorderColor = s.CheckedColor = gui::SystemColour(COLOR_HIGHLIGHT);
    return s;
}
inline constexpr gui::XPMenuSettings XPMenu1Settings = MakeXPMenu1Settings();

} // namespace look
