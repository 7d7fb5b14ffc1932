/*
 * Runs the main window: it reads the input fields, has them encoded, and shows, copies or explains
 * the results. The constructor passes one definition table to Build, and that table ties each
 * component to its member and, where it has one, its click handler. Encoding goes from the fields
 * through an EncodeRequest to an EncodeResult, which is spread over the text areas of four pages;
 * no result is kept beside the controls, so copying reads the text area of the active page.
 * FormCreate and FormDestroy bracket the life of the help hook, and FormDestroy must run before
 * WinMain releases the help viewer.
 */
#include "app/Unit1.h"

#include "app/Look.h"
#include "app/Unit2.h"
#include "encoder/Encoder.h"
#include "gui/Clipboard.h"
#include "resource.h"

#include <cstring>
#include <iterator>
#include <string>

// Null until WinMain has a form whose build succeeded. It does not own the form: WinMain destroys
// the form first and clears this afterwards, so it still points at the form while FormDestroy
// runs.
TForm1* Form1 = nullptr;
// A global is not freed by the form's destructor, so FormDestroy has to reset it. Left alone, the
// hook would live on until static destruction, after WinMain has released the help viewer.
std::unique_ptr<gui::THookHelpSystem> HelpSystemHook;

namespace
{

using gui::Flags;
using gui::Hint;
using gui::Kind;
using gui::NoHint;
using gui::NoLimit;
using gui::NoResource;
using gui::Resource;
using F = TForm1;
using namespace look;

// Shared by the address, subject and name fields. The text areas that receive the results carry
// NoLimit instead.
constexpr gui::MaxLength EditLimit{300};

// In the order the window is built: ButtonEnd; GroupBoxResult with PageControl1, its pages in page
// order and their contents; GroupBoxMail with its contents; the other four buttons; XPMenu1, in
// whose look the buttons, fields, text areas, check boxes and group boxes above it are created; last
// the popup menu, which so keeps the system's look.
const gui::FormDefinition<TForm1>& Definition()
{
    // clang-format off
    static const gui::FormDefinition<TForm1> definition{
        {"Form1", "Tarnwerk - (c) 2004 Tarnwerk-Team", gui::FormBorder::ToolWindow, 247, 240, 617, 386, WindowFont, Face, 13},
        &F::FormCreate, &F::FormDestroy,
        {
// member                     kind               name                      parent            place and size        caption                    hint                                                                 font          colour  order  flags           resource                    max        popup          handler
{&F::ButtonEnd,              {Kind::PushButton,  "ButtonEnd",              "",               {520, 352,  89,  25}, "&Beenden",                Hint("Programm beenden"),                                            nullptr,      None,   6,     Flags::None,    NoResource,                 NoLimit,   nullptr},      &F::ButtonEndClick},
{&F::GroupBoxResult,         {Kind::GroupBox,    "GroupBoxResult",         "",               {  8, 112, 497, 265}, " Ergebnisse ",            NoHint,                                                              nullptr,      Face,   2,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::PageControl1,           {Kind::PageControl, "PageControl1",           "GroupBoxResult", {  8,  24, 481, 233}, "",                        NoHint,                                                              nullptr,      Face,   0,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::TabSheet1,              {Kind::TabSheet,    "TabSheet1",              "PageControl1",   {  0,   0,   0,   0}, "&Mailto:",                NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoMailOutput,         {Kind::TextArea,    "MemoMailOutput",         "TabSheet1",      {  0,   0, 473, 129}, "",                        Hint(""),                                                            &EncodedFont, Cream,  0,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::Label1,                 {Kind::Label,       "Label1",                 "TabSheet1",      {  0, 136,  38,  13}, "Klartext:",               NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoMailOutputKlartext, {Kind::TextArea,    "MemoMailOutputKlartext", "TabSheet1",      {  0, 152, 473,  49}, "\r\n",                    NoHint,                                                              nullptr,      Window, 1,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::TabSheet4,              {Kind::TabSheet,    "TabSheet4",              "PageControl1",   {  0,   0,   0,   0}, "Nur &Unicode",            NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoUnicode,            {Kind::TextArea,    "MemoUnicode",            "TabSheet4",      {  0,   0, 473, 129}, "",                        Hint(""),                                                            &EncodedFont, Cream,  0,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::Label2,                 {Kind::Label,       "Label2",                 "TabSheet4",      {  0, 136,  38,  13}, "Klartext:",               NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoUnicodeKlartext,    {Kind::TextArea,    "MemoUnicodeKlartext",    "TabSheet4",      {  0, 152, 473,  49}, "\r\n",                    NoHint,                                                              nullptr,      Window, 1,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::TabSheet2,              {Kind::TabSheet,    "TabSheet2",              "PageControl1",   {  0,   0,   0,   0}, "Kompletter mailto-&Link", NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoComplete,           {Kind::TextArea,    "MemoComplete",           "TabSheet2",      {  0,   0, 473, 129}, "\r\n",                    Hint(""),                                                            &EncodedFont, Cream,  0,     Flags::VScroll, NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::LabelCleartext,         {Kind::Label,       "LabelCleartext",         "TabSheet2",      {  0, 136,  35,  13}, "Klartext",                NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoCompleteKlartext,   {Kind::TextArea,    "MemoCompleteKlartext",   "TabSheet2",      {  0, 152, 473,  49}, "\r\n",                    NoHint,                                                              nullptr,      Window, 1,     Flags::VScroll, NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::TabSheet3,              {Kind::TabSheet,    "TabSheet3",              "PageControl1",   {  0,   0,   0,   0}, "&JavaScript-Funktion",    NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::MemoJavascript,         {Kind::TextArea,    "MemoJavascript",         "TabSheet3",      {  0,   0, 473, 201}, "\r\n",                    NoHint,                                                              &EncodedFont, Cream,  0,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::GroupBoxMail,           {Kind::GroupBox,    "GroupBoxMail",           "",               {  8,   8, 497,  97}, " eMail-Adresse ",         NoHint,                                                              nullptr,      Face,   0,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::Image1,                 {Kind::Picture,     "Image1",                 "GroupBoxMail",   {  8,  20,  15,  10}, "",                        NoHint,                                                              nullptr,      Face,   -1,    Flags::None,    Resource(IDB_ENVELOPE),     NoLimit,   nullptr},      nullptr},
{&F::EditMailInput,          {Kind::EditField,   "EditMailInput",          "GroupBoxMail",   { 30,  17, 457,  17}, "",                        Hint("Gültige Mailadresse eingeben oder rechte Maustaste drücken!"), &EditFont,    Window, 0,     Flags::None,    NoResource,                 EditLimit, "PopupMenu1"}, nullptr},
{&F::EditSubject,            {Kind::EditField,   "EditSubject",            "GroupBoxMail",   { 65,  45, 423,  17}, "",                        Hint("Betreff"),                                                     &EditFont,    Window, 1,     Flags::None,    NoResource,                 EditLimit, "PopupMenu1"}, nullptr},
{&F::checksubject,           {Kind::CheckBox,    "checksubject",           "GroupBoxMail",   {  8,  47,  54,  14}, "Betreff",                 NoHint,                                                              nullptr,      Face,   2,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::checkname,              {Kind::CheckBox,    "checkname",              "GroupBoxMail",   {  8,  71,  54,  14}, "Name",                    NoHint,                                                              nullptr,      Face,   3,     Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::EditName,               {Kind::EditField,   "EditName",               "GroupBoxMail",   { 65,  69, 423,  17}, "",                        Hint("Name"),                                                        &EditFont,    Window, 4,     Flags::None,    NoResource,                 EditLimit, "PopupMenu1"}, nullptr},
{&F::ButtonInfo,             {Kind::PushButton,  "ButtonInfo",             "",               {520, 320,  89,  25}, "&Info",                   Hint("Programminfos"),                                               nullptr,      None,   5,     Flags::None,    NoResource,                 NoLimit,   nullptr},      &F::ButtonInfoClick},
{&F::BitBtnEncode,           {Kind::GlyphButton, "BitBtnEncode",           "",               {520,  16,  89,  25}, "&Kodieren!",              Hint("Kodieren starten!"),                                           nullptr,      None,   1,     Flags::None,    Resource(IDB_ENCODE),       NoLimit,   nullptr},      &F::BitBtnEncodeClick},
{&F::BitBtnCopy,             {Kind::GlyphButton, "BitBtnCopy",             "",               {520, 166,  89,  25}, "K&opieren",               Hint("Ergebnis in die Zwischenablage kopieren"),                     nullptr,      None,   3,     Flags::None,    Resource(IDB_COPY),         NoLimit,   nullptr},      &F::BitBtnCopyClick},
{&F::BitBtnHelp,             {Kind::GlyphButton, "BitBtnHelp",             "",               {520, 288,  89,  25}, "&Hilfe",                  Hint("Hilfe anzeigen"),                                              nullptr,      None,   4,     Flags::None,    Resource(IDB_HELP),         NoLimit,   nullptr},      &F::BitBtnHelpClick},
{&F::XPMenu1,                {Kind::TXPMenu,     "XPMenu1",                "",               {  0,   0,   0,   0}, "",                        NoHint,                                                              nullptr,      None,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::PopupMenu1,             {Kind::PopupMenu,   "PopupMenu1",             "",               {  0,   0,   0,   0}, "",                        NoHint,                                                              nullptr,      None,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      nullptr},
{&F::SampleAddressItem,      {Kind::MenuItem,    "SampleAddressItem",      "PopupMenu1",     {  0,   0,   0,   0}, "&kontakt@example.com",    NoHint,                                                              nullptr,      None,   -1,    Flags::None,    NoResource,                 NoLimit,   nullptr},      &F::SampleAddressItemClick},
        }};
    // clang-format on
    return definition;
}

// The captions that the English interface replaces; everything else stays German.
struct EnglishCaption
{
    // Names a member rather than an object, so the table can be constant; FormCreate applies it to
    // the form at hand. The result is cast to gui::Control without a check, so every row must name
    // a component that is one.
    gui::Member<TForm1> component;
    // Replaces the German caption whole, its ampersand included: "&Kodieren!" becomes "Encode",
    // with no access key letter. The blanks around the two group box captions belong to the text,
    // as in the German ones.
    const char* caption;
};
// FormCreate takes the rows from top to bottom and stops at the first that fails, so the order
// decides only which captions are already English by then.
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

// XPMenu1 gets its settings in the initialiser list because Build, in the body, creates the
// controls that are to have its look. By then every member exists, so the table's member pointers
// have something to refer to.
TForm1::TForm1() : XPMenu1(look::XPMenu1Settings)
{
    // A constructor cannot return a failure, so the outcome is read afterwards: WinMain checks
    // BuildStatus() and, on an error, destroys the form without ever showing it.
    Build(Definition());
}

void TForm1::ButtonEndClick(gui::Component&)
{
    // Closing ends the message loop in WinMain, which owns the form and destroys it only after Run
    // has returned. The object therefore outlives this handler.
    Close();
}

// Works entirely from what the controls hold at the moment of the click, which is why
// SampleAddressItemClick can fill the fields and then start it through the button.
void TForm1::BitBtnEncodeClick(gui::Component&)
{
    // Subject and name go along even when their boxes are clear; the flag beside each carries the
    // state of its box. Encode reports both flags back, and the boxes are adjusted from that
    // answer below.
    tarnwerk::EncodeRequest request;
    request.Address = EditMailInput.Text();
    request.SubjectEnabled = checksubject.Checked();
    request.Subject = EditSubject.Text();
    request.NameEnabled = checkname.Checked();
    request.Name = EditName.Text();

    const tarnwerk::EncodeResult result = tarnwerk::Encode(request);
    // The return comes before any control is written, so after an empty address the earlier
    // results, their hints and both boxes stay as they were.
    if (result.Status == tarnwerk::EncodeStatus::EmptyAddress)
    {
        MessageBoxA(Handle(), "Das Feld eMail-Adresse ist leer!", "Tarnwerk", MB_OK | MB_ICONINFORMATION);
        return;
    }

    // A switch whose text was blank goes off, so the boxes show what the results hold.
    if (request.SubjectEnabled && !result.SubjectEnabled)
        checksubject.SetChecked(false);
    // Comparing both flags means a box is only ever cleared here, never set. With the name box
    // ticked and the field blank, true goes in, false comes back and the tick is removed; a box
    // that was clear already is left alone.
    if (request.NameEnabled && !result.NameEnabled)
        checkname.SetChecked(false);

    // A text area that cannot take its text (Windows is out of memory) stops the writing; the
    // user is told once.
    gui::Status written;
    // The lambda holds written by reference, so the first failure turns every later call into a
    // no-op and its message survives to the end. If the third write, to MemoMailOutput, fails, the
    // two unicode areas already show the new text and the remaining four keep their old one.
    const auto write = [&written](gui::TextArea& area, const std::string& text) {
        if (written.Ok())
            written = area.SetText(text);
    };
    write(MemoUnicode, result.UnicodeText);
    write(MemoUnicodeKlartext, result.UnicodePlain);
    // Hints are set whether or not the writes succeeded. This one comes straight from the result,
    // whereas the two below read the companion area back and so repeat what that area really
    // shows.
    MemoUnicode.SetHint(result.UnicodePlain);
    write(MemoMailOutput, result.MailtoText);
    write(MemoMailOutputKlartext, result.MailtoPlain);
    MemoMailOutput.SetHint(MemoMailOutputKlartext.Text());
    write(MemoComplete, result.LinkText);
    write(MemoCompleteKlartext, result.LinkPlain);
    MemoComplete.SetHint(MemoCompleteKlartext.Text());
    // The seven lines, each ending in CR LF, in one write: the text that emptying the area and
    // appending them one by one leaves, for one layout of the lines instead of eight.
    std::string script;
    // Each line gets its own CR LF, the last one too, since a Windows edit control breaks lines at
    // that pair: "a" and "b" become "a\r\nb\r\n".
    for (const std::string& line : result.JavaScriptLines)
        script.append(line).append("\r\n");
    write(MemoJavascript, script);
    if (!written.Ok())
        gui::App().ShowError(written.Message());
}

void TForm1::ButtonInfoClick(gui::Component&)
{
    // Returns only when the box has been closed. This form is passed so that the box can be
    // centred over it, and Execute reports its own failures, so there is nothing to check here.
    TFormAboutBox::Execute(*this);
}

// Takes the text from the control, not from a stored result, so the clipboard gets exactly what
// the visible page holds, even before anything has been encoded.
void TForm1::BitBtnCopyClick(gui::Component&)
{
    // The encoded text area of each page, in the order of the tabs; never the plain companions.
    gui::TextArea* const encoded[] = {&MemoMailOutput, &MemoUnicode, &MemoComplete, &MemoJavascript};
    // The index counts pages as Definition lists them: TabSheet1, TabSheet4, TabSheet2, TabSheet3.
    // Index 1 is therefore the unicode page and index 2 the complete link. Adding or moving a page
    // there means changing the array above in the same way.
    const int page = PageControl1.ActivePageIndex();
    // An index outside 0 to 3 ends the handler silently before the array is read. The size is cast
    // to int so that the comparison stays signed.
    if (page < 0 || page >= static_cast<int>(std::size(encoded)))
        return;
    // Another program holding the clipboard is the usual failure: the user is told, the clipboard
    // keeps what it held and the program goes on.
    if (const gui::Status copied = gui::SetClipboardText(Handle(), encoded[page]->Text()); !copied.Ok())
        gui::App().ShowError(copied.Message());
}

// Fills in address and name, ticks the name box and then encodes as if the button had been
// pressed, replacing whatever the two fields held.
void TForm1::SampleAddressItemClick(gui::Component&)
{
    // The subject and its box keep what they hold.
    gui::Status set = EditMailInput.SetText(SampleAddress);
    // The name is tried only once the address is in, so set holds the first failure. If the name
    // fails, the sample address remains in its field.
    if (set.Ok())
        set = EditName.SetText("Mr. Example");
    if (!set.Ok())
    {
        // Leaving here keeps the box as it was and starts no encoding, so no results are made from
        // a half-filled form.
        gui::App().ShowError(set.Message());
        return;
    }
    // Has to come before the click: BitBtnEncodeClick reads the box, and with it still clear the
    // request would go out with NameEnabled false.
    checkname.SetChecked(true);
    BitBtnEncode.Click();
}

void TForm1::BitBtnHelpClick(gui::Component&)
{
    // Load was called once, in WinMain, before any window existed. HtmlHelpW at the end is reached
    // only past this check, because without the viewer there is no function to call.
    if (!gui::HtmlHelpUnits::Loaded())
    {
        MessageBoxA(Handle(), "MS Html Help is not installed on this PC.", "Warnung", MB_OK | MB_ICONWARNING);
        return;
    }
    // By its full path beside the exe, never by the bare name, which the viewer would look for in the
    // current folder first, so that any tarnwerk.chm there would win over the program's own. Wide, so
    // that a folder whose name Windows-1252 cannot write works as well.
    const std::wstring helpFile = gui::HtmlHelpUnits::FileBesideProgram(L"tarnwerk.chm");
    // An empty path is the sign that the help file was not found, so it must not go on to the
    // viewer.
    if (helpFile.empty())
    {
        MessageBoxA(Handle(),
                    "Die Hilfedatei tarnwerk.chm wurde nicht gefunden. Sie gehört in den Ordner von tarnwerk.exe.",
                    "Warnung", MB_OK | MB_ICONWARNING);
        return;
    }
    // Owned by the desktop, not by this window.
    gui::HtmlHelpUnits::HtmlHelpW(GetDesktopWindow(), helpFile.c_str(), gui::HtmlHelpUnits::kDisplayTopic, 0);
}

// Runs while the components still exist and before WinMain releases the viewer. Both matter, as
// the calls below still need the viewer loaded.
void TForm1::FormDestroy(gui::Component&)
{
    // Freeing the hook closes the help windows and gives the application its previous handler back.
    HelpSystemHook.reset();
    // Help topics opened by BitBtnHelpClick belong to the desktop, so destroying this window would
    // not take them along; they are closed explicitly. With no viewer loaded there are none, and
    // the function must not be called.
    if (gui::HtmlHelpUnits::Loaded())
    {
        gui::HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, gui::HtmlHelpUnits::kCloseAll, 0);
        // Gives up the rest of the time slice so that another ready thread can run before the
        // viewer is released. It is a yield, not a wait for anything to finish.
        Sleep(0);
    }
}

void TForm1::FormCreate(gui::Component&)
{
    // No control carries a help context, so the hook serves nothing; it closes the help windows when freed.
    HelpSystemHook = std::make_unique<gui::THookHelpSystem>("", "", 0, gui::App());
    // An exact comparison with a text fixed at build time: the default "de" leaves here, and so
    // would "EN" or "en-US". The hook is made above this line because every language needs it.
    if (std::strcmp(InterfaceLanguage, "en") != 0)
        return;
    for (const EnglishCaption& english : EnglishCaptions)
        if (const gui::Status set = static_cast<gui::Control&>(english.component(*this)).SetCaption(english.caption);
            !set.Ok())
        {
            // A failed caption is reported once and the window stays in use: rows already done are
            // English, and this one and those after it keep their German text.
            gui::App().ShowError(set.Message());
            return;
        }
}
