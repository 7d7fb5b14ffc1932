// The main window against its layout: frame, every control with class, parent, place, size,
// caption (German, or English in the build with the English interface), hint, font, background
// and styles; the pages; what the text areas and fields hold at start.
#include "MainWindow.h"

#include "Pictures.h"

using namespace tarnwerk::test;

namespace
{

// The four values that EveryControlAsLaidOut compares with the LOGFONT of the font a control
// really uses, which it asks for with WM_GETFONT.
struct Font
{
    const char* face;
    int height; // character height in pixels
    int weight;
    BYTE charset;
};
const Font WindowFont{"MS Sans Serif", 11, FW_NORMAL, DEFAULT_CHARSET};
const Font EditFont{"MS Sans Serif", 11, FW_BOLD, DEFAULT_CHARSET};
const Font Courier{"Courier New", 11, FW_NORMAL, ANSI_CHARSET};

// EveryControlAsLaidOut reads this value only for rows of class Edit. Static rows are compared
// with COLOR_BTNFACE directly, so Face in the table describes the row without choosing a check.
enum Background
{
    Face,
    WindowColour,
    Cream, // #FFFFEA
};

// One row of the table below. The rows are filled by position, so a new member goes at the end
// with a default, or the existing rows shift. The defaults of the last two let most rows stop at
// the scroll bar.
struct Expected
{
    const char* name;
    const char* className;
    const char* parent;
    // The page rows follow from PageControl1 at 8, 24 with 481 x 233: left 8 + 4 = 12, width 481 -
    // 2 * 4 = 473, and the bottom 24 + 233 - 4 = 253 is also 52 + 201.
    int left, top, width, height;
    const char* caption;
    const char* english; // nullptr: the same with the English interface
    // A pointer to an empty text is not the same as nullptr: it still demands a tool in the
    // tooltip control and counts towards the total.
    const char* hint;    // nullptr: shows no hint
    Font font;
    Background background;
    bool vscroll;
    bool label = false;   // sizes itself: the size given is that of its text in the font designed with
    // 0 means that the width is the same in both builds.
    int englishWidth = 0; // a label with another English text: its width then
};

// From the layout of the main window: places in the parent's client area at 96 dots per inch.
// The pages sit in the page control's parent, 4 in from its sides and bottom, under the tab row.
// clang-format off
const Expected Layout[] = {
    {"GroupBoxMail", "gui.GroupBox", "Form1", 8, 8, 497, 97, " eMail-Adresse ", " Mail address ", nullptr, WindowFont, Face, false},
    {"BitBtnEncode", "Button", "Form1", 520, 16, 89, 25, "&Kodieren!", "Encode", "Kodieren starten!", WindowFont, Face, false},
    {"GroupBoxResult", "gui.GroupBox", "Form1", 8, 112, 497, 265, " Ergebnisse ", " Results ", nullptr, WindowFont, Face, false},
    {"BitBtnCopy", "Button", "Form1", 520, 166, 89, 25, "K&opieren", "Copy", "Ergebnis in die Zwischenablage kopieren", WindowFont, Face, false},
    {"BitBtnHelp", "Button", "Form1", 520, 288, 89, 25, "&Hilfe", "Help", "Hilfe anzeigen", WindowFont, Face, false},
    {"ButtonInfo", "Button", "Form1", 520, 320, 89, 25, "&Info", "Info", "Programminfos", WindowFont, Face, false},
    {"ButtonEnd", "Button", "Form1", 520, 352, 89, 25, "&Beenden", "End", "Programm beenden", WindowFont, Face, false},
    {"Image1", "gui.Picture", "GroupBoxMail", 8, 20, 15, 10, "", nullptr, nullptr, WindowFont, Face, false},
    {"EditMailInput", "Edit", "GroupBoxMail", 30, 17, 457, 17, "", nullptr, "Gültige Mailadresse eingeben oder rechte Maustaste drücken!", EditFont, WindowColour, false},
    {"EditSubject", "Edit", "GroupBoxMail", 65, 45, 423, 17, "", nullptr, "Betreff", EditFont, WindowColour, false},
    {"checksubject", "Button", "GroupBoxMail", 8, 47, 54, 14, "Betreff", "Subject", nullptr, WindowFont, Face, false},
    {"checkname", "Button", "GroupBoxMail", 8, 71, 54, 14, "Name", nullptr, nullptr, WindowFont, Face, false},
    {"EditName", "Edit", "GroupBoxMail", 65, 69, 423, 17, "", nullptr, "Name", EditFont, WindowColour, false},
    {"PageControl1", "SysTabControl32", "GroupBoxResult", 8, 24, 481, 233, "", nullptr, nullptr, WindowFont, Face, false},
    {"TabSheet1", "gui.TabSheet", "GroupBoxResult", 12, 52, 473, 201, "&Mailto:", "mailto", nullptr, WindowFont, Face, false},
    {"TabSheet4", "gui.TabSheet", "GroupBoxResult", 12, 52, 473, 201, "Nur &Unicode", "unicode only", nullptr, WindowFont, Face, false},
    {"TabSheet2", "gui.TabSheet", "GroupBoxResult", 12, 52, 473, 201, "Kompletter mailto-&Link", "complete mailto-link", nullptr, WindowFont, Face, false},
    {"TabSheet3", "gui.TabSheet", "GroupBoxResult", 12, 52, 473, 201, "&JavaScript-Funktion", "javascript function", nullptr, WindowFont, Face, false},
    {"MemoMailOutput", "Edit", "TabSheet1", 0, 0, 473, 129, "", nullptr, "", Courier, Cream, false},
    {"Label1", "Static", "TabSheet1", 0, 136, 38, 13, "Klartext:", nullptr, nullptr, WindowFont, Face, false, true},
    {"MemoMailOutputKlartext", "Edit", "TabSheet1", 0, 152, 473, 49, "\r\n", nullptr, nullptr, WindowFont, WindowColour, false},
    {"MemoUnicode", "Edit", "TabSheet4", 0, 0, 473, 129, "", nullptr, "", Courier, Cream, false},
    {"Label2", "Static", "TabSheet4", 0, 136, 38, 13, "Klartext:", nullptr, nullptr, WindowFont, Face, false, true},
    {"MemoUnicodeKlartext", "Edit", "TabSheet4", 0, 152, 473, 49, "\r\n", nullptr, nullptr, WindowFont, WindowColour, false},
    {"MemoComplete", "Edit", "TabSheet2", 0, 0, 473, 129, "\r\n", nullptr, "", Courier, Cream, true},
    {"LabelCleartext", "Static", "TabSheet2", 0, 136, 35, 13, "Klartext", "Plaintext", nullptr, WindowFont, Face, false, true, 40},
    {"MemoCompleteKlartext", "Edit", "TabSheet2", 0, 152, 473, 49, "\r\n", nullptr, nullptr, WindowFont, WindowColour, true},
    {"MemoJavascript", "Edit", "TabSheet3", 0, 0, 473, 201, "\r\n", nullptr, nullptr, Courier, Cream, false},
};
// clang-format on

bool SameText(const std::string& a, const char* b)
{
    // Window class names are not case-sensitive in Windows, so they are compared without regard to
    // case.
    return lstrcmpiA(a.c_str(), b) == 0;
}

// The place of a window in its parent's client area, the coordinates the table is written in.
RECT PlaceInParent(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    // GetWindowRect answers in screen coordinates, which nullptr stands for here. The RECT is
    // passed as two points, its upper left and lower right corner, hence the 2.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Measures the text in the window's own font. DT_CALCRECT draws nothing and only fits the
// rectangle, which starts at 0, 0, so its right and bottom are the width and height.
SIZE TextExtent(HWND window, const std::string& text)
{
    gui::ClientDC screen(nullptr);
    // Without the control's font in the DC the text would be measured in the DC's default font.
    // Declared after the DC, this object is destroyed before it.
    gui::SelectScope font(screen.Get(), reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)));
    RECT r{0, 0, 0, 0};
    DrawTextA(screen.Get(), text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
    return SIZE{r.right, r.bottom};
}

// Plays the part of a control about to paint: it sends the parent the colour message for the
// control's class and reads the background colour the handler left in the DC. The brush that the
// message returns is not looked at.
COLORREF BackgroundOf(HWND control)
{
    // The colour the parent hands the control for its background (WM_CTLCOLOREDIT/STATIC/BTN).
    const std::string cls = gui::ClassName(control);
    UINT message = SameText(cls, "Edit")     ? WM_CTLCOLOREDIT
                   : SameText(cls, "Button") ? WM_CTLCOLORBTN
                                             : WM_CTLCOLORSTATIC;
    gui::MemoryDC dc(nullptr);
    // A colour no check expects. A new DC has a white background, which could pass for
    // COLOR_WINDOW if the parent set nothing; with this one such a control fails the comparison.
    SetBkColor(dc.Get(), RGB(1, 2, 3));
    SendMessageA(GetParent(control), message, reinterpret_cast<WPARAM>(dc.Get()), reinterpret_cast<LPARAM>(control));
    return GetBkColor(dc.Get());
}

TEST_F(MainWindowTest, FrameIsAFixedToolWindowOwnedByTheApplicationWindow)
{
    HWND window = Form1->Handle();
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the masked value is compared
    // as a whole. A test for non-zero would pass with a border alone.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(GetWindow(window, GW_OWNER), gui::App().Handle()) << "the application window carries the taskbar button";

    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    // Position is that of the outer frame on the screen, while the size below is that of the
    // client area, which does not depend on the thickness of the frame. The buttons end at 520 +
    // 89 = 609 and 352 + 25 = 377, leaving 8 pixels at the right and 9 at the bottom.
    EXPECT_EQ(frame.left, 247);
    EXPECT_EQ(frame.top, 240);
    EXPECT_EQ(client.right, 617);
    EXPECT_EQ(client.bottom, 386);

    const std::string caption = gui::WindowText(window);
    // rfind from position 0 can only match at the very beginning, so 0 means that the caption
    // starts with this text.
    EXPECT_EQ(caption.rfind("Tarnwerk - ", 0), 0u) << caption;
    EXPECT_NE(caption.find("(c) 2004"), std::string::npos) << caption;
    EXPECT_EQ(gui::WindowText(gui::App().Handle()), "Tarnwerk");
    EXPECT_NE(SendMessageA(gui::App().Handle(), WM_GETICON, ICON_BIG, 0), 0) << "the taskbar button has the icon";
    EXPECT_EQ(BackgroundOf(Window("checkname")), GetSysColor(COLOR_BTNFACE));
}

TEST_F(MainWindowTest, EveryControlAsLaidOut)
{
    HWND tips = Form1->HintControl().Handle();
    // Counts the rows with a hint, 11 in the table as it stands, for the check of the total after
    // the loop.
    int hinted = 0;
    for (const Expected& e : Layout)
    {
        SCOPED_TRACE(e.name);
        HWND window = Window(e.name);
        // The calls below need a real window, so a missing control ends the whole test here and
        // the rows after it are not looked at.
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(SameText(gui::ClassName(window), e.className)) << "class " << gui::ClassName(window);
        EXPECT_EQ(NameOf(GetParent(window)), e.parent);

        const char* caption = English() && e.english ? e.english : e.caption;
        EXPECT_EQ(gui::WindowText(window), caption);
        const RECT place = PlaceInParent(window);
        const int width = English() && e.englishWidth ? e.englishWidth : e.width;
        EXPECT_EQ(place.left, e.left);
        EXPECT_EQ(place.top, e.top);
        EXPECT_EQ(place.right - place.left, width);
        EXPECT_EQ(place.bottom - place.top, e.height);
        if (e.label)
        {
            // Apart from the font's metrics: the label takes the size of its text.
            const SIZE text = TextExtent(window, caption);
            EXPECT_EQ(place.right - place.left, text.cx) << "the width of the text in the label's font";
            EXPECT_EQ(place.bottom - place.top, text.cy) << "the height of the text in the label's font";
        }

        // The flag tells a control without a tool from one whose tool has an empty text; the
        // returned text alone could not.
        bool hasTool = false;
        const std::string tip = ToolText(tips, Form1->Handle(), window, &hasTool);
        EXPECT_EQ(hasTool, e.hint != nullptr) << "hint shown";
        if (e.hint)
        {
            ++hinted;
            EXPECT_EQ(tip, e.hint);
        }

        LOGFONTA font{};
        ASSERT_NE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
        EXPECT_STREQ(font.lfFaceName, e.font.face);
        // A negative lfHeight asks for the height of the characters and a positive one for that of
        // the whole cell, so 11 in the table is -11 here.
        EXPECT_EQ(font.lfHeight, -e.font.height);
        EXPECT_EQ(font.lfWeight, e.font.weight);
        EXPECT_EQ(font.lfCharSet, e.font.charset);

        const LONG style = GetWindowLongA(window, GWL_STYLE);
        EXPECT_EQ((style & WS_VSCROLL) != 0, e.vscroll) << "vertical scroll bar";
        EXPECT_EQ(style & WS_HSCROLL, 0);
        // Edit is the class of both the one-line fields and the text areas; ES_MULTILINE tells
        // them apart.
        if (SameText(e.className, "Edit"))
        {
            const bool multiLine = (style & ES_MULTILINE) != 0;
            EXPECT_EQ(style & WS_BORDER, 0) << "no border";
            EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0) << "no 3-D edge";
            if (multiLine)
            {
                // A multi-line edit control breaks lines at its width only without this style;
                // with it, long lines would scroll sideways.
                EXPECT_EQ(style & ES_AUTOHSCROLL, 0) << "text areas wrap at their width";
                EXPECT_EQ(style & (ES_WANTRETURN | ES_AUTOVSCROLL), ES_WANTRETURN | ES_AUTOVSCROLL);
            }
            else
            {
                // The limit holds for what the user types or pastes, not for text set by the
                // program.
                EXPECT_EQ(SendMessageA(window, EM_GETLIMITTEXT, 0, 0), 300);
            }
            // Cream is a fixed colour, while the window colour comes from the user's system
            // settings and is asked for at run time.
            const COLORREF expected = e.background == Cream ? RGB(255, 255, 234) : GetSysColor(COLOR_WINDOW);
            EXPECT_EQ(BackgroundOf(window), expected) << Hex(BackgroundOf(window));
        }
        if (SameText(e.className, "Static"))
        {
            EXPECT_EQ(BackgroundOf(window), GetSysColor(COLOR_BTNFACE)) << "labels have the page's background";
        }
    }
    // The loop sees only the controls in the table. The total also catches a tool registered for
    // something else or registered twice.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), hinted) << "a tool for a control that shows no hint";
}

// Checks that the tab row and the page windows agree, first as started and then after a switch to
// another page.
TEST_F(MainWindowTest, PagesAreFlatButtonsWithTheFirstShown)
{
    HWND tabs = Window("PageControl1");
    const LONG style = GetWindowLongA(tabs, GWL_STYLE);
    // TCS_FLATBUTTONS has an effect only together with TCS_BUTTONS, so both are required.
    EXPECT_EQ(style & (TCS_BUTTONS | TCS_FLATBUTTONS), TCS_BUTTONS | TCS_FLATBUTTONS);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETIMAGELIST, 0, 0), 0) << "text only";
    ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    const char* german[] = {"&Mailto:", "Nur &Unicode", "Kompletter mailto-&Link", "&JavaScript-Funktion"};
    const char* english[] = {"mailto", "unicode only", "complete mailto-link", "javascript function"};
    // Sheets in the order of their tabs, which is not that of their numbers: TabSheet4 is the
    // second page.
    const char* sheets[] = {"TabSheet1", "TabSheet4", "TabSheet2", "TabSheet3"};
    for (int i = 0; i < 4; ++i)
    {
        // Zeroed, so that a message that fills in nothing leaves an empty text and the comparison
        // fails plainly.
        char text[64] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, English() ? english[i] : german[i]) << "tab " << i;
        EXPECT_EQ(Form1->PageControl1.Page(i).Name(), sheets[i]);
        // Looks at the sheet's own style bit. IsWindowVisible would also be false for the first
        // page whenever a parent window is hidden, and this test does not show the main window
        // itself.
        EXPECT_EQ((GetWindowLongA(Window(sheets[i]), GWL_STYLE) & WS_VISIBLE) != 0, i == 0) << sheets[i];
    }
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Form1->PageControl1.ActivePageIndex(), 0);

    // Each page shows its own controls only.
    Form1->PageControl1.SetActivePageIndex(2);
    // Index 2 is TabSheet2, the third entry of the list above.
    EXPECT_TRUE(GetWindowLongA(Window("TabSheet2"), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongA(Window("TabSheet1"), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
}

TEST_F(MainWindowTest, InputsStartEmptyAndTheSampleItemIsTheOnlyMenuEntry)
{
    EXPECT_FALSE(Form1->checksubject.Checked());
    EXPECT_FALSE(Form1->checkname.Checked());
    EXPECT_EQ(GetMenuItemCount(Form1->PopupMenu1.Handle()), 1);
    // The menu caption is the address with an accelerator sign in front; the constant itself
    // carries none.
    EXPECT_EQ(Form1->SampleAddressItem.Caption(), std::string("&") + TForm1::SampleAddress);
    EXPECT_STREQ(TForm1::SampleAddress, "kontakt@example.com");
    // The picture takes the size of its image.
    EXPECT_EQ(ClientSize(Form1->Image1.Handle()).cx, 15);
    EXPECT_EQ(ClientSize(Form1->Image1.Handle()).cy, 10);
}

TEST_F(MainWindowTest, EnvelopeIsDrawnOpaqueAsItsPicture)
{
    const PictureData envelope = ReadPicture(IDB_ENVELOPE);
    // The loops below run over a fixed 15 x 10, so a picture of another size ends the test before
    // its pixels are read.
    ASSERT_EQ(envelope.width, 15);
    ASSERT_EQ(envelope.height, 10);
    Canvas canvas(15, 10);
    canvas.Render(Form1->Image1.Handle());
    // Counts the differing pixels, but only the first three are reported one by one: five wrong
    // pixels give three messages and then 5 against 0 at the end. The increment stands behind the
    // colour comparison, so equal pixels do not count.
    int mismatches = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 15; ++x)
            if (canvas.At(x, y) != envelope.Colour(x, y) && mismatches++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": expected " << Hex(envelope.Colour(x, y)) << ", drawn "
                              << Hex(canvas.At(x, y));
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MainWindowTest, LongTextsWrapInsideTheirArea)
{
    for (const char* name : {"MemoMailOutput", "MemoCompleteKlartext", "MemoJavascript"})
    {
        // The cast is not checked at run time, so the list may hold only names of text areas.
        auto& area = static_cast<gui::TextArea&>(Control(name));
        // Neither run of 400 letters has a blank to break at, and each is far wider than the 473
        // pixels of the area, so the text needs several lines.
        ASSERT_TRUE(area.SetText(std::string(400, 'x') + " " + std::string(400, 'y')).Ok());
        EXPECT_GT(SendMessageA(area.Handle(), EM_GETLINECOUNT, 0, 0), 1) << name << " does not wrap";
        // 400 + 1 + 400 characters: the breaks made by wrapping are for display only and must not
        // turn up in the text.
        EXPECT_EQ(area.Text().size(), 801u) << name;
    }
}

TEST_F(MainWindowTest, InterfaceLanguageIsTheOneBuilt)
{
    // Both builds run this test: the German one ("de") and the English one ("en").
    EXPECT_TRUE(std::strcmp(InterfaceLanguage, "de") == 0 || std::strcmp(InterfaceLanguage, "en") == 0)
        << InterfaceLanguage;
    EXPECT_EQ(Form1->BitBtnEncode.Caption(), English() ? "Encode" : "&Kodieren!");
    // What stays German with "en".
    EXPECT_EQ(Form1->Label1.Caption(), "Klartext:");
    EXPECT_EQ(Form1->Label2.Caption(), "Klartext:");
    EXPECT_EQ(Form1->checkname.Caption(), "Name");
    // Hints are German in both builds, which is why the layout table has a single hint column.
    EXPECT_EQ(Form1->BitBtnEncode.Hint(), "Kodieren starten!");
    EXPECT_EQ(gui::WindowText(Form1->Handle()).rfind("Tarnwerk", 0), 0u);
}

} // namespace
