#include "app/Unit2.h"

#include "app/Unit1.h"
#include "gui/Application.h"
#include "resource.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>

namespace
{

using gui::Kind;
using F = TFormAboutBox;

// The dialog font, 8 pt at 96 dots per inch (Label5, Label6, Button1 and the copyright lines).
const gui::FontSpec DialogFont{"MS Sans Serif", 11, FW_NORMAL, false, false, DEFAULT_CHARSET, gui::clWindowText};
const gui::FontSpec TitleFont{"Arial", 21, FW_BOLD, true, false, ANSI_CHARSET, gui::clNavy};
const gui::FontSpec VersionFont{"Arial", 11, FW_BOLD, false, false, ANSI_CHARSET, gui::clWindowText};
const gui::FontSpec MailFont{"Arial", 11, FW_NORMAL, false, false, ANSI_CHARSET, gui::clWindowText};
const gui::FontSpec LinkFont{"MS Sans Serif", 11, FW_NORMAL, false, true, DEFAULT_CHARSET, gui::clNavy};

const gui::Colour Face = gui::clBtnFace;
const gui::Colour None = gui::clDefault;

// A link label: the hand pointer, and its caption drawn as it is opened ("&" in an address stays).
constexpr unsigned Link = gui::HandCursor | gui::NoPrefix;

// Left column: name, version, freeware and copyright, the request for reports, envelope and
// e-mail address, the maker's link; right column: the logo, the membership and its link; OK at the
// bottom right. Only Button1 takes the focus; only the two links show hints.
const gui::FormDefinition<TFormAboutBox>& Definition()
{
    static const gui::FormDefinition<TFormAboutBox> definition{
        "FormAboutBox", "Info", gui::FormBorder::Dialog,
        gui::DefaultPosition, gui::DefaultPosition, 379, 198, DialogFont, Face, 13, nullptr, nullptr,
        {
// kind          component        name         parent  left, top, width, height  caption                                                  hint                        font          colour  order  flags            resource          max  popup    handler
{Kind::Label,  &F::Label1,      "Label1",    "",     { 10,   8, 183,  24}, "Tarnwerk",                                             nullptr,                    &TitleFont,   Face,   -1,    gui::FixedSize,  0,                0,   nullptr, nullptr},
{Kind::Label,  &F::Label2,      "Label2",    "",     { 10,  32, 137,  14}, "Version 1.0d [30.04.2004] ",                           nullptr,                    &VersionFont, Face,   -1,    0,               0,                0,   nullptr, nullptr},
{Kind::Label,  &F::Label3,      "Label3",    "",     { 10,  58, 162,  26}, "Dieses Programm ist Freeware.\r\nCopyright © 2004 Tarnwerk-Team", nullptr,      nullptr,      Face,   -1,    0,               0,                0,   nullptr, nullptr},
{Kind::Label,  &F::Label4,      "Label4",    "",     { 29, 134, 116,  14}, "tarnwerk@example.com",                                 nullptr,                    &MailFont,    Face,   -1,    0,               0,                0,   nullptr, nullptr},
{Kind::Label,  &F::Label5,      "Label5",    "",     { 10,  96, 209,  26}, "Fehler, Bugs, sowie Anregungen, Tipps und \r\nKommentare an:", nullptr,     nullptr,      Face,   -1,    0,               0,                0,   nullptr, nullptr},
{Kind::Image,  &F::Image1,      "Image1",    "",     {240,   8, 119,  68}, "",                                                     nullptr,                    nullptr,      Face,   -1,    gui::Transparent, IDR_LOGO_GIF,    0,   nullptr, nullptr},
{Kind::Label,  &F::Label6,      "Label6",    "",     {240,  96, 111,  26}, "Mitglied im Arbeitskreis\r\nSoftware-Autoren",           nullptr,                    nullptr,      Face,   -1,    0,               0,                0,   nullptr, nullptr},
{Kind::Label,  &F::urllabel,    "urllabel",  "",     {240, 136, 110,  13}, "https://www.example.org/",                             "AKSA im Internet...",      &LinkFont,    Face,   -1,    Link,            0,                0,   nullptr, &F::urllabelClick},
{Kind::Image,  &F::Image2,      "Image2",    "",     { 10, 136,  15,  10}, "",                                                     nullptr,                    nullptr,      Face,   -1,    0,               IDR_ENVELOPE_GIF, 0,   nullptr, nullptr},
{Kind::Label,  &F::urllabel2,   "urllabel2", "",     { 29, 154, 135,  13}, "https://www.example.com/tarnwerk/",                    "Tarnwerk im Internet...",  &LinkFont,    Face,   -1,    Link,            0,                0,   nullptr, &F::urllabel2Click},
{Kind::Button, &F::Button1,     "Button1",   "",     {296, 168,  75,  22}, "&OK",                                                  nullptr,                    nullptr,      None,   0,     0,               0,                0,   nullptr, &F::Button1Click},
{Kind::XPMenu, &F::XPMenu1,     "XPMenu1",   "",     {  0,   0,   0,   0}, "",                                                     nullptr,                    nullptr,      None,   -1,    0,               0,                0,   nullptr, nullptr},
        }};
    return definition;
}

// Hands a web address to the shell, owned by the application window like every window of the
// program. What the shell makes of it is its own matter: the result is not looked at.
void OpenAddress(const std::string& address)
{
    ShellExecuteA(gui::App().Handle(), "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

// The look takes the same settings as the main window's.
TFormAboutBox::TFormAboutBox() : XPMenu1(TForm1::XPMenu1Settings)
{
    Build(Definition());
}

TFormAboutBox::~TFormAboutBox()
{
    Destroy();
}

void TFormAboutBox::Execute(gui::Form& owner)
{
    // The box lives exactly as long as this call; the pointer frees it when ShowModal ends,
    // whether it returns or throws.
    auto box = std::make_unique<TFormAboutBox>();
    RECT main{};
    RECT frame{};
    gui::Check(GetWindowRect(owner.Handle(), &main) != FALSE, "GetWindowRect(" + owner.Name() + ")");
    gui::Check(GetWindowRect(box->Handle(), &frame) != FALSE, "GetWindowRect(FormAboutBox)");
    const POINT place = CentredOver(main, SIZE{frame.right - frame.left, frame.bottom - frame.top});
    SetWindowPos(box->Handle(), nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    box->ShowModal();
}

POINT CentredOver(const RECT& main, SIZE boxSize)
{
    // Integer division truncates towards zero, also when the box is the larger window.
    const int left = main.left + ((main.right - main.left) - boxSize.cx) / 2;
    const int top = main.top + ((main.bottom - main.top) - boxSize.cy) / 2;
    return POINT{std::max(left, 0), std::max(top, 0)};
}

void TFormAboutBox::Button1Click(gui::Component&)
{
    Close();
}

void TFormAboutBox::urllabelClick(gui::Component&)
{
    // A copy of the caption as it is now: the address is stored nowhere else.
    const std::string address = urllabel.Caption();
    OpenAddress(address);
}

void TFormAboutBox::urllabel2Click(gui::Component&)
{
    const std::string address = urllabel2.Caption();
    OpenAddress(address);
}
