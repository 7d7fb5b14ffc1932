#include "app/Unit2.h"

#include "app/Look.h"
#include "gui/Application.h"
#include "resource.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>

namespace
{

using gui::Flags;
using gui::Hint;
using gui::Kind;
using gui::NoHint;
using gui::NoLimit;
using gui::NoResource;
using gui::Resource;
using F = TFormAboutBox;
using namespace look;

// A link label: the hand pointer, and its caption drawn as it is opened ("&" in an address stays).
constexpr Flags Link = Flags::HandCursor | Flags::NoPrefix;

// Left column: name, version, freeware and copyright, the request for reports, envelope and
// e-mail address, the maker's link; right column: the logo, the membership and its link; OK at the
// bottom right. Only Button1 takes the focus; only the two links show hints.
const gui::FormDefinition<TFormAboutBox>& Definition()
{
    // clang-format off
    static const gui::FormDefinition<TFormAboutBox> definition{
        {"FormAboutBox", "Info", gui::FormBorder::Dialog, gui::DefaultPosition, gui::DefaultPosition, 379, 198, WindowFont, Face, 13},
        nullptr, nullptr,
        {
// member        kind              name         parent  place and size        caption                                                            hint                             font          colour  order  flags               resource                    max      popup     handler
{&F::Label1,    {Kind::Label,      "Label1",    "",     { 10,   8, 183,  24}, "Tarnwerk",                                                        NoHint,                          &TitleFont,   Face,   -1,    Flags::FixedSize,   NoResource,                 NoLimit, nullptr}, nullptr},
{&F::Label2,    {Kind::Label,      "Label2",    "",     { 10,  32, 137,  14}, "Version 1.0d [30.04.2004] ",                                      NoHint,                          &VersionFont, Face,   -1,    Flags::None,        NoResource,                 NoLimit, nullptr}, nullptr},
{&F::Label3,    {Kind::Label,      "Label3",    "",     { 10,  58, 162,  26}, "Dieses Programm ist Freeware.\r\nCopyright © 2004 Tarnwerk-Team", NoHint,                          nullptr,      Face,   -1,    Flags::None,        NoResource,                 NoLimit, nullptr}, nullptr},
{&F::Label4,    {Kind::Label,      "Label4",    "",     { 29, 134, 116,  14}, "tarnwerk@example.com",                                            NoHint,                          &MailFont,    Face,   -1,    Flags::None,        NoResource,                 NoLimit, nullptr}, nullptr},
{&F::Label5,    {Kind::Label,      "Label5",    "",     { 10,  96, 209,  26}, "Fehler, Bugs, sowie Anregungen, Tipps und \r\nKommentare an:",    NoHint,                          nullptr,      Face,   -1,    Flags::None,        NoResource,                 NoLimit, nullptr}, nullptr},
{&F::Image1,    {Kind::Picture,    "Image1",    "",     {240,   8, 119,  68}, "",                                                                NoHint,                          nullptr,      Face,   -1,    Flags::Transparent, Resource(IDR_LOGO_GIF),     NoLimit, nullptr}, nullptr},
{&F::Label6,    {Kind::Label,      "Label6",    "",     {240,  96, 111,  26}, "Mitglied im Arbeitskreis\r\nSoftware-Autoren",                    NoHint,                          nullptr,      Face,   -1,    Flags::None,        NoResource,                 NoLimit, nullptr}, nullptr},
{&F::urllabel,  {Kind::Label,      "urllabel",  "",     {240, 136, 110,  13}, "https://www.example.org/",                                        Hint("AKSA im Internet..."),     &LinkFont,    Face,   -1,    Link,               NoResource,                 NoLimit, nullptr}, &F::urllabelClick},
{&F::Image2,    {Kind::Picture,    "Image2",    "",     { 10, 136,  15,  10}, "",                                                                NoHint,                          nullptr,      Face,   -1,    Flags::None,        Resource(IDR_ENVELOPE_GIF), NoLimit, nullptr}, nullptr},
{&F::urllabel2, {Kind::Label,      "urllabel2", "",     { 29, 154, 135,  13}, "https://www.example.com/tarnwerk/",                               Hint("Tarnwerk im Internet..."), &LinkFont,    Face,   -1,    Link,               NoResource,                 NoLimit, nullptr}, &F::urllabel2Click},
{&F::Button1,   {Kind::PushButton, "Button1",   "",     {296, 168,  75,  22}, "&OK",                                                             NoHint,                          nullptr,      None,   0,     Flags::None,        NoResource,                 NoLimit, nullptr}, &F::Button1Click},
{&F::XPMenu1,   {Kind::TXPMenu,    "XPMenu1",   "",     {  0,   0,   0,   0}, "",                                                                NoHint,                          nullptr,      None,   -1,    Flags::None,        NoResource,                 NoLimit, nullptr}, nullptr},
        }};
    // clang-format on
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
TFormAboutBox::TFormAboutBox() : XPMenu1(look::XPMenu1Settings)
{
    Build(Definition());
}

void TFormAboutBox::Execute(gui::Form& owner)
{
    // COM is needed from here on, not at start: the box's GIF pictures are decoded through it and
    // the shell that opens the links wants it on the thread.
    gui::App().InitializeCom();
    // The box lives exactly as long as this call; the pointer frees it on every way out.
    auto box = gui::MakeForm<TFormAboutBox>();
    if (!box->BuildStatus().Ok())
    {
        gui::App().ShowError(box->BuildStatus().Message());
        return;
    }
    RECT main{};
    RECT frame{};
    if (!GetWindowRect(owner.Handle(), &main) || !GetWindowRect(box->Handle(), &frame))
    {
        gui::App().ShowError(gui::LastError("GetWindowRect", owner.Name()).Message());
        return;
    }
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
