#include "app/Unit1.h"

#include "app/Unit2.h"
#include "encoder/Encoder.h"
#include "gui/Clipboard.h"
#include "resource.h"

#include <cstring>
#include <iterator>

TForm1* Form1 = nullptr;
std::unique_ptr<gui::THookHelpSystem> HelpSystemHook;

namespace
{

using gui::Kind;
using F = TForm1;

// The window font, 8 pt at 96 dots per inch.
const gui::FontSpec WindowFont{"MS Sans Serif", 11, FW_NORMAL, false, false, DEFAULT_CHARSET, gui::clWindowText};
// The three edit fields.
const gui::FontSpec EditFont{"MS Sans Serif", 11, FW_BOLD, false, false, DEFAULT_CHARSET, gui::clWindowText};
// The encoded text areas.
const gui::FontSpec EncodedFont{"Courier New", 11, FW_NORMAL, false, false, ANSI_CHARSET, gui::clWindowText};

const gui::Colour Cream = gui::FixedColour(255, 255, 234); // #FFFFEA, the encoded text areas
const gui::Colour Face = gui::clBtnFace;
const gui::Colour Window = gui::clWindow;
const gui::Colour None = gui::clDefault;

constexpr int EditLimit = 300;

// In the order the window is built: ButtonEnd; GroupBoxResult with PageControl1, its pages in page
// order and their contents; GroupBoxMail with its contents; the other four buttons; XPMenu1, which
// restyles what exists by then; last the popup menu, which so keeps the system's look.
const gui::FormDefinition<TForm1>& Definition()
{
    static const gui::FormDefinition<TForm1> definition{
        "Form1", "Tarnwerk - (c) 2004 Tarnwerk-Team", gui::FormBorder::ToolWindow,
        247, 240, 617, 386, WindowFont, Face, 13, &F::FormCreate, &F::FormDestroy,
        {
// kind               component                  name                      parent            left, top, width, height caption                      hint                                                            font          colour  order  flags          resource          max        popup         handler
{Kind::Button,      &F::ButtonEnd,             "ButtonEnd",              "",               {520, 352,  89,  25}, "&Beenden",                  "Programm beenden",                                             nullptr,      None,   6,     0,             0,                0,         nullptr,      &F::ButtonEndClick},
{Kind::GroupBox,    &F::GroupBoxResult,        "GroupBoxResult",         "",               {  8, 112, 497, 265}, " Ergebnisse ",              nullptr,                                                        nullptr,      Face,   2,     0,             0,                0,         nullptr,      nullptr},
{Kind::PageControl, &F::PageControl1,          "PageControl1",           "GroupBoxResult", {  8,  24, 481, 233}, "",                          nullptr,                                                        nullptr,      Face,   0,     0,             0,                0,         nullptr,      nullptr},
{Kind::TabSheet,    &F::TabSheet1,             "TabSheet1",              "PageControl1",   {  0,   0,   0,   0}, "&Mailto:",                  nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoMailOutput,        "MemoMailOutput",         "TabSheet1",      {  0,   0, 473, 129}, "",                          "",                                                             &EncodedFont, Cream,  0,     0,             0,                0,         nullptr,      nullptr},
{Kind::Label,       &F::Label1,                "Label1",                 "TabSheet1",      {  0, 136,  38,  13}, "Klartext:",                 nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoMailOutputKlartext,"MemoMailOutputKlartext", "TabSheet1",      {  0, 152, 473,  49}, "\r\n",                      nullptr,                                                        nullptr,      Window, 1,     0,             0,                0,         nullptr,      nullptr},
{Kind::TabSheet,    &F::TabSheet4,             "TabSheet4",              "PageControl1",   {  0,   0,   0,   0}, "Nur &Unicode",              nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoUnicode,           "MemoUnicode",            "TabSheet4",      {  0,   0, 473, 129}, "",                          "",                                                             &EncodedFont, Cream,  0,     0,             0,                0,         nullptr,      nullptr},
{Kind::Label,       &F::Label2,                "Label2",                 "TabSheet4",      {  0, 136,  38,  13}, "Klartext:",                 nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoUnicodeKlartext,   "MemoUnicodeKlartext",    "TabSheet4",      {  0, 152, 473,  49}, "\r\n",                      nullptr,                                                        nullptr,      Window, 1,     0,             0,                0,         nullptr,      nullptr},
{Kind::TabSheet,    &F::TabSheet2,             "TabSheet2",              "PageControl1",   {  0,   0,   0,   0}, "Kompletter mailto-&Link",   nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoComplete,          "MemoComplete",           "TabSheet2",      {  0,   0, 473, 129}, "\r\n",                      "",                                                             &EncodedFont, Cream,  0,     gui::VScroll,  0,                0,         nullptr,      nullptr},
{Kind::Label,       &F::LabelCleartext,        "LabelCleartext",         "TabSheet2",      {  0, 136,  35,  13}, "Klartext",                  nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoCompleteKlartext,  "MemoCompleteKlartext",   "TabSheet2",      {  0, 152, 473,  49}, "\r\n",                      nullptr,                                                        nullptr,      Window, 1,     gui::VScroll,  0,                0,         nullptr,      nullptr},
{Kind::TabSheet,    &F::TabSheet3,             "TabSheet3",              "PageControl1",   {  0,   0,   0,   0}, "&JavaScript-Funktion",      nullptr,                                                        nullptr,      Face,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::TextArea,    &F::MemoJavascript,        "MemoJavascript",         "TabSheet3",      {  0,   0, 473, 201}, "\r\n",                      nullptr,                                                        &EncodedFont, Cream,  0,     0,             0,                0,         nullptr,      nullptr},
{Kind::GroupBox,    &F::GroupBoxMail,          "GroupBoxMail",           "",               {  8,   8, 497,  97}, " eMail-Adresse ",           nullptr,                                                        nullptr,      Face,   0,     0,             0,                0,         nullptr,      nullptr},
{Kind::Image,       &F::Image1,                "Image1",                 "GroupBoxMail",   {  8,  20,  15,  10}, "",                          nullptr,                                                        nullptr,      Face,   -1,    0,             IDB_ENVELOPE,     0,         nullptr,      nullptr},
{Kind::Edit,        &F::EditMailInput,         "EditMailInput",          "GroupBoxMail",   { 30,  17, 457,  17}, "",                          "Gültige Mailadresse eingeben oder rechte Maustaste drücken!",  &EditFont,    Window, 0,     0,             0,                EditLimit, "PopupMenu1", nullptr},
{Kind::Edit,        &F::EditSubject,           "EditSubject",            "GroupBoxMail",   { 65,  45, 423,  17}, "",                          "Betreff",                                                      &EditFont,    Window, 1,     0,             0,                EditLimit, "PopupMenu1", nullptr},
{Kind::CheckBox,    &F::checksubject,          "checksubject",           "GroupBoxMail",   {  8,  47,  54,  14}, "Betreff",                   nullptr,                                                        nullptr,      Face,   2,     0,             0,                0,         nullptr,      nullptr},
{Kind::CheckBox,    &F::checkname,             "checkname",              "GroupBoxMail",   {  8,  71,  54,  14}, "Name",                      nullptr,                                                        nullptr,      Face,   3,     0,             0,                0,         nullptr,      nullptr},
{Kind::Edit,        &F::EditName,              "EditName",               "GroupBoxMail",   { 65,  69, 423,  17}, "",                          "Name",                                                         &EditFont,    Window, 4,     0,             0,                EditLimit, "PopupMenu1", nullptr},
{Kind::Button,      &F::ButtonInfo,            "ButtonInfo",             "",               {520, 320,  89,  25}, "&Info",                     "Programminfos",                                                nullptr,      None,   5,     0,             0,                0,         nullptr,      &F::ButtonInfoClick},
{Kind::BitBtn,      &F::BitBtnEncode,          "BitBtnEncode",           "",               {520,  16,  89,  25}, "&Kodieren!",                "Kodieren starten!",                                            nullptr,      None,   1,     0,             IDB_ENCODE,       0,         nullptr,      &F::BitBtnEncodeClick},
{Kind::BitBtn,      &F::BitBtnCopy,            "BitBtnCopy",             "",               {520, 166,  89,  25}, "K&opieren",                 "Ergebnis in die Zwischenablage kopieren",                      nullptr,      None,   3,     0,             IDB_COPY,         0,         nullptr,      &F::BitBtnCopyClick},
{Kind::BitBtn,      &F::BitBtnHelp,            "BitBtnHelp",             "",               {520, 288,  89,  25}, "&Hilfe",                    "Hilfe anzeigen",                                               nullptr,      None,   4,     0,             IDB_HELP,         0,         nullptr,      &F::BitBtnHelpClick},
{Kind::XPMenu,      &F::XPMenu1,               "XPMenu1",                "",               {  0,   0,   0,   0}, "",                          nullptr,                                                        nullptr,      None,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::PopupMenu,   &F::PopupMenu1,            "PopupMenu1",             "",               {  0,   0,   0,   0}, "",                          nullptr,                                                        nullptr,      None,   -1,    0,             0,                0,         nullptr,      nullptr},
{Kind::MenuItem,    &F::SampleAddressItem,     "SampleAddressItem",      "PopupMenu1",     {  0,   0,   0,   0}, "&kontakt@example.com",      nullptr,                                                        nullptr,      None,   -1,    0,             0,                0,         nullptr,      &F::SampleAddressItemClick},
        }};
    return definition;
}

// The captions that the English interface replaces; everything else stays German.
struct EnglishCaption
{
    gui::Member<TForm1> component;
    const char* caption;
};
const EnglishCaption EnglishCaptions[] = {
    {&F::BitBtnEncode, "Encode"},
    {&F::BitBtnCopy, "Copy"},
    {&F::BitBtnHelp, "Help"},
    {&F::ButtonInfo, "Info"},
    {&F::ButtonEnd, "End"},
    {&F::GroupBoxResult, " Results "},
    {&F::GroupBoxMail, " Mail address "},
    {&F::checksubject, "Subject"},
    {&F::LabelCleartext, "Plaintext"},
    {&F::TabSheet1, "mailto"},
    {&F::TabSheet4, "unicode only"},
    {&F::TabSheet2, "complete mailto-link"},
    {&F::TabSheet3, "javascript function"},
};

} // namespace

const gui::XPMenuSettings TForm1::XPMenu1Settings = [] {
    gui::XPMenuSettings s;
    s.Active = true;
    s.UseSystemColors = true;
    s.XPControls = gui::xcAllControls;
    s.XPContainers = gui::xccAllContainers;
    s.AutoDetect = false;
    s.DimLevel = 30;
    s.GrayLevel = 10;
    s.IconWidth = 24;
    s.DrawSelect = true;
    s.OverrideOwnerDraw = false;
    s.Gradient = false;
    s.FlatMenu = false;
    s.Font = gui::FontSpec{"Microsoft Sans Serif", 11, FW_NORMAL, false, false, ANSI_CHARSET, gui::SystemColour(COLOR_MENUTEXT)};
    s.Color = s.IconBackColor = s.MenuBarColor = s.SeparatorColor = gui::clBtnFace;
    s.SelectColor = s.SelectBorderColor = s.CheckedColor = gui::SystemColour(COLOR_HIGHLIGHT);
    s.SelectFontColor = gui::SystemColour(COLOR_MENUTEXT);
    s.DisabledColor = gui::SystemColour(COLOR_INACTIVECAPTION);
    return s;
}();

TForm1::TForm1()
{
    Build(Definition());
}

TForm1::~TForm1()
{
    // FormDestroy runs while every component still exists.
    Destroy();
}

void TForm1::ButtonEndClick(gui::Component&)
{
    Close();
}

void TForm1::BitBtnEncodeClick(gui::Component&)
{
    tarnwerk::EncodeRequest request;
    request.Address = EditMailInput.Text();
    request.SubjectEnabled = checksubject.Checked();
    request.Subject = EditSubject.Text();
    request.NameEnabled = checkname.Checked();
    request.Name = EditName.Text();

    const tarnwerk::EncodeResult result = tarnwerk::Encode(request);
    if (result.Status == tarnwerk::EncodeStatus::EmptyAddress)
    {
        MessageBoxA(Handle(), "Das Feld eMail-Adresse ist leer!", "Tarnwerk", MB_OK | MB_ICONINFORMATION);
        return;
    }

    // A switch whose text was blank goes off, so the boxes show what the results hold.
    if (checksubject.Checked() && !result.SubjectEnabled)
        checksubject.SetChecked(false);
    if (checkname.Checked() && !result.NameEnabled)
        checkname.SetChecked(false);

    MemoUnicode.SetText(result.UnicodeText);
    MemoUnicodeKlartext.SetText(result.UnicodePlain);
    MemoUnicode.SetHint(result.UnicodePlain);
    MemoMailOutput.SetText(result.MailtoText);
    MemoMailOutputKlartext.SetText(result.MailtoPlain);
    MemoMailOutput.SetHint(MemoMailOutputKlartext.Text());
    MemoComplete.SetText(result.LinkText);
    MemoCompleteKlartext.SetText(result.LinkPlain);
    MemoComplete.SetHint(MemoCompleteKlartext.Text());
    MemoJavascript.Clear();
    for (const std::string& line : result.JavaScriptLines)
        MemoJavascript.AppendLine(line);
}

void TForm1::ButtonInfoClick(gui::Component&)
{
    TFormAboutBox::Execute(*this);
}

void TForm1::BitBtnCopyClick(gui::Component&)
{
    // The encoded text area of each page, in the order of the tabs; never the plain companions.
    gui::TextArea* const encoded[] = {&MemoMailOutput, &MemoUnicode, &MemoComplete, &MemoJavascript};
    const int page = PageControl1.ActivePageIndex();
    if (page < 0 || page >= static_cast<int>(std::size(encoded)))
        return;
    gui::SetClipboardText(Handle(), encoded[page]->Text());
}

void TForm1::SampleAddressItemClick(gui::Component&)
{
    // The subject and its box keep what they hold.
    EditMailInput.SetText(SampleAddress);
    EditName.SetText("Mr. Example");
    checkname.SetChecked(true);
    BitBtnEncode.Click();
}

void TForm1::BitBtnHelpClick(gui::Component&)
{
    if (!gui::HtmlHelpUnits::Loaded())
    {
        MessageBoxA(Handle(), "MS Html Help is not installed on this PC.", "Warnung", MB_OK | MB_ICONWARNING);
        return;
    }
    // Owned by the desktop, not by this window; the viewer resolves the bare file name.
    gui::HtmlHelpUnits::HtmlHelpA(GetDesktopWindow(), "tarnwerk.chm", gui::HtmlHelpUnits::kDisplayTopic, 0);
}

void TForm1::FormDestroy(gui::Component&)
{
    // Freeing the hook closes the help windows and gives the application its previous handler back.
    HelpSystemHook.reset();
    if (gui::HtmlHelpUnits::Loaded())
    {
        gui::HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, gui::HtmlHelpUnits::kCloseAll, 0);
        Sleep(0);
    }
}

void TForm1::FormCreate(gui::Component&)
{
    // No control carries a help context, so the hook serves nothing; it closes the help windows when freed.
    HelpSystemHook = std::make_unique<gui::THookHelpSystem>("", "", 0, gui::App());
    if (std::strcmp(InterfaceLanguage, "en") == 0)
        for (const EnglishCaption& english : EnglishCaptions)
            static_cast<gui::Control&>(english.component(*this)).SetCaption(english.caption);
}
