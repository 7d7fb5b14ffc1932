// The about box as real windows: its components against the layout it is meant to have, the
// dialog frame, the placement over the main window, the modal showing started by the Info button,
// the keys that close it (and Escape, which does not), the hints and the hand pointer of the two
// link labels, and the exact shell call a click on them makes. The texts are German in every
// build, so the expected bytes do not depend on the interface language.
#include "MainWindow.h"

#include "app/Unit2.h"

#include "BrowserRecorder.h"
#include "ModalDriver.h"
#include "Pictures.h"
#include "ShellExecuteSpy.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tarnwerk::test;

namespace
{

const COLORREF Navy = RGB(0, 0, 128);

// A child's rectangle in the client coordinates of `parent`.
RECT ClientRectIn(HWND child, HWND parent)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Describe(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// The size a label's text takes in its own font, measured line by line: the widest line, and one
// line height for each line.
SIZE TextSize(HWND label)
{
    const gui::ClientDC screen(nullptr);
    const HDC dc = screen.Get();
    const gui::SelectScope font(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const std::string text = gui::WindowText(label);
    SIZE size{0, 0};
    size_t begin = 0;
    for (;;)
    {
        const size_t end = text.find("\r\n", begin);
        const std::string line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        SIZE extent{};
        GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &extent);
        size.cx = std::max(size.cx, extent.cx);
        size.cy += metrics.tmHeight;
        if (end == std::string::npos)
            break;
        begin = end + 2;
    }
    return size;
}

// Drives the about box (a form captioned "Info") from inside its modal loop; a box left open is
// closed as its close box does.
ModalDriver AboutBoxDriver(std::vector<ModalDriver::Step> steps)
{
    return ModalDriver(
        [](HWND window) { return gui::ClassName(window) == "gui.Form" && gui::WindowText(window) == "Info"; },
        std::move(steps),
        [](HWND box) {
            if (auto* form = dynamic_cast<gui::Form*>(gui::Control::FromHandle(box)))
                form->Close();
        });
}

// The about box's tests start with the main window shown at its place.
using AboutBoxTest = ShownMainWindowTest;

HWND Child(HWND box, const char* name)
{
    auto* form = dynamic_cast<gui::Form*>(gui::Control::FromHandle(box));
    auto* control = form ? dynamic_cast<gui::Control*>(form->FindComponent(name)) : nullptr;
    return control ? control->Handle() : nullptr;
}

// ---------------------------------------------------------------------------------------------

struct Expected
{
    const char* name;
    const char* windowClass;
    int left, top;
    int width, height; // labels sized to their text: that of the text in the font designed with; 0: see Label4
    const char* caption;
    const char* face; // nullptr: pictures, no font
    int height_px;
    int weight;
    bool italic, underline;
    BYTE charset;
    COLORREF textColour; // CLR_INVALID: the system's window-text colour
};

// clang-format off
// The places, sizes, fonts and texts the box is laid out with (96 dots per inch).
const Expected Layout[] = {
    {"Label1", "Static", 10, 8, 183, 24, "Tarnwerk", "Arial", 21, FW_BOLD, true, false, ANSI_CHARSET, Navy},
    {"Label2", "Static", 10, 32, 137, 14, "Version 1.0d [30.04.2004] ", "Arial", 11, FW_BOLD, false, false,
     ANSI_CHARSET, CLR_INVALID},
    {"Label3", "Static", 10, 58, 161, 26, "Dieses Programm ist Freeware.\r\nCopyright \xA9 2004 Tarnwerk-Team",
     "MS Sans Serif", 11, FW_NORMAL, false, false, DEFAULT_CHARSET, CLR_INVALID},
    {"Label4", "Static", 29, 134, 0, 0, "tarnwerk@example.com", "Arial", 11, FW_NORMAL, false, false, ANSI_CHARSET,
     CLR_INVALID},
    {"Label5", "Static", 10, 96, 209, 26, "Fehler, Bugs, sowie Anregungen, Tipps und \r\nKommentare an:",
     "MS Sans Serif", 11, FW_NORMAL, false, false, DEFAULT_CHARSET, CLR_INVALID},
    {"Image1", "gui.Picture", 240, 8, 119, 68, "", nullptr, 0, 0, false, false, 0, 0},
    {"Label6", "Static", 240, 96, 106, 26, "Mitglied im Arbeitskreis\r\nSoftware-Autoren", "MS Sans Serif", 11,
     FW_NORMAL, false, false, DEFAULT_CHARSET, CLR_INVALID},
    {"urllabel", "Static", 240, 136, 125, 13, "https://www.example.org/", "MS Sans Serif", 11, FW_NORMAL, false, true,
     DEFAULT_CHARSET, Navy},
    {"Image2", "gui.Picture", 10, 136, 15, 10, "", nullptr, 0, 0, false, false, 0, 0},
    {"urllabel2", "Static", 29, 154, 176, 13, "https://www.example.com/tarnwerk/", "MS Sans Serif", 11, FW_NORMAL,
     false, true, DEFAULT_CHARSET, Navy},
    {"Button1", "Button", 296, 168, 75, 22, "&OK", "MS Sans Serif", 11, FW_NORMAL, false, false, DEFAULT_CHARSET,
     CLR_INVALID},
};
// clang-format on

TEST_F(AboutBoxTest, EveryComponentHasItsKindPlaceSizeTextAndFont)
{
    auto box = gui::MakeForm<TFormAboutBox>();
    HWND dialog = box->Handle();
    const gui::MemoryDC memory(nullptr);
    const HDC dc = memory.Get();
    for (const Expected& e : Layout)
    {
        SCOPED_TRACE(e.name);
        HWND child = Child(dialog, e.name);
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(dialog, GetParent(child));
        EXPECT_EQ(0, lstrcmpiA(e.windowClass, gui::ClassName(child).c_str())) << "class " << gui::ClassName(child);
        EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE);

        const RECT rect = ClientRectIn(child, dialog);
        SIZE size{e.width, e.height};
        if (std::strcmp(e.windowClass, "Static") == 0 && std::strcmp(e.name, "Label1") != 0)
        {
            // Apart from the font's metrics: the label takes the size of its text.
            const SIZE text = TextSize(child);
            EXPECT_EQ(text.cx, rect.right - rect.left) << "the width of its text";
            EXPECT_EQ(text.cy, rect.bottom - rect.top) << "the height of its text";
            if (size.cx == 0)
            {
                // The address is ours; the designed 116 x 14 are those of another one.
                size = text;
            }
            else if (std::strcmp(e.face, "Arial") == 0)
            {
                // Under Wine, Arial is Liberation Sans: Arial's advance widths, but not the tables
                // from which Windows takes rounded widths and line heights at small sizes, so a
                // text comes out a few pixels narrower and two lower (Label2: 133 x 12).
                EXPECT_NEAR(size.cx, text.cx, 4) << "width in Arial's stand-in";
                EXPECT_NEAR(size.cy, text.cy, 2) << "height in Arial's stand-in";
                size = text;
            }
        }
        const RECT expected{e.left, e.top, e.left + size.cx, e.top + size.cy};
        EXPECT_TRUE(EqualRect(&expected, &rect)) << "expected " << Describe(expected) << ", is " << Describe(rect);
        EXPECT_EQ(std::string(e.caption), gui::WindowText(child));

        if (!e.face)
            continue;
        LOGFONTA font{};
        ASSERT_NE(0, GetObjectA(reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)), sizeof font, &font));
        EXPECT_STREQ(e.face, font.lfFaceName);
        EXPECT_EQ(-e.height_px, font.lfHeight);
        EXPECT_EQ(e.weight, font.lfWeight);
        EXPECT_EQ(e.italic, font.lfItalic != 0);
        EXPECT_EQ(e.underline, font.lfUnderline != 0);
        EXPECT_EQ(e.charset, font.lfCharSet);

        if (std::strcmp(e.windowClass, "Static") != 0)
            continue;
        // Opaque on the face colour, in its own text colour.
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkColor(dc, RGB(1, 2, 3));
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child)));
        LOGBRUSH fill{};
        ASSERT_NE(0, GetObjectA(brush, sizeof fill, &fill));
        EXPECT_EQ(GetSysColor(COLOR_BTNFACE), fill.lbColor);
        const COLORREF text = e.textColour == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : e.textColour;
        EXPECT_EQ(text, GetTextColor(dc));
        EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetBkColor(dc));
    }

    // Nothing else on the box, and its members are its components in the order of the definition:
    // the windows were made in that order (their control ids count up), the look, which has none,
    // after them.
    std::vector<std::pair<int, std::string>> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.emplace_back(GetDlgCtrlID(child), gui::Control::FromHandle(child)->Name());
    EXPECT_EQ(static_cast<int>(std::size(Layout)), static_cast<int>(children.size()));
    std::sort(children.begin(), children.end());
    std::vector<std::string> order;
    for (const auto& [id, name] : children)
        order.push_back(name);
    order.push_back(box->FindComponent("XPMenu1") == &box->XPMenu1 ? "XPMenu1" : "no look");
    const std::vector<std::string> declared = {"Label1", "Label2",   "Label3", "Label4",    "Label5",  "Image1",
                                               "Label6", "urllabel", "Image2", "urllabel2", "Button1", "XPMenu1"};
    EXPECT_EQ(declared, order);

    // The look is switched on and draws the button flat.
    EXPECT_TRUE(box->XPMenu1.Settings().Active);
    EXPECT_EQ(BS_OWNERDRAW, GetWindowLongA(box->Button1.Handle(), GWL_STYLE) & BS_TYPEMASK);
}

TEST_F(AboutBoxTest, NoTwoComponentsOverlapAndAllLieInsideTheBox)
{
    auto box = gui::MakeForm<TFormAboutBox>();
    HWND dialog = box->Handle();
    RECT client{};
    GetClientRect(dialog, &client);

    // The layout is made for the fonts it names, which the test prefix has: the labels are taken at
    // the sizes they give themselves.
    std::vector<std::pair<std::string, RECT>> rects;
    for (const Expected& e : Layout)
        rects.emplace_back(e.name, ClientRectIn(Child(dialog, e.name), dialog));
    for (size_t i = 0; i < rects.size(); ++i)
    {
        RECT inside{};
        IntersectRect(&inside, &rects[i].second, &client);
        EXPECT_TRUE(EqualRect(&inside, &rects[i].second)) << rects[i].first << " " << Describe(rects[i].second);
        for (size_t j = i + 1; j < rects.size(); ++j)
        {
            RECT common{};
            EXPECT_FALSE(IntersectRect(&common, &rects[i].second, &rects[j].second))
                << rects[i].first << " " << Describe(rects[i].second) << " overlaps " << rects[j].first << " "
                << Describe(rects[j].second);
        }
    }
}

TEST_F(AboutBoxTest, LogoShowsTheFaceThroughItsTransparentColourAndEnvelopeIsOpaque)
{
    auto box = gui::MakeForm<TFormAboutBox>();
    struct Case
    {
        gui::Control* picture;
        int resource;
        bool transparent; // from the pictures' description: only the logo has a transparent colour
    } cases[] = {{&box->Image1, IDR_LOGO_GIF, true}, {&box->Image2, IDR_ENVELOPE_GIF, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picture->Name());
        const PictureData gif = ReadPicture(c.resource);
        RECT client{};
        GetClientRect(c.picture->Handle(), &client);
        ASSERT_EQ(gif.width, client.right);
        ASSERT_EQ(gif.height, client.bottom);

        Canvas canvas(gif.width, gif.height);
        canvas.Render(c.picture->Handle());
        int mismatches = 0;
        int transparent = 0;
        for (int y = 0; y < gif.height; ++y)
            for (int x = 0; x < gif.width; ++x)
            {
                transparent += gif.Transparent(x, y);
                const COLORREF expected = gif.Transparent(x, y) ? GetSysColor(COLOR_BTNFACE) : gif.Colour(x, y);
                if (canvas.At(x, y) != expected && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": expected " << Hex(expected) << ", drawn "
                                  << Hex(canvas.At(x, y));
            }
        EXPECT_EQ(0, mismatches);
        EXPECT_EQ(c.transparent, transparent > 0) << transparent << " transparent pixels";
    }
}

TEST_F(AboutBoxTest, DialogFrameWithCloseBoxOnlyFixedSizeAndNoMenu)
{
    auto box = gui::MakeForm<TFormAboutBox>();
    HWND dialog = box->Handle();
    EXPECT_EQ("Info", gui::WindowText(dialog));
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(379, client.right);
    EXPECT_EQ(198, client.bottom);

    const LONG style = GetWindowLongA(dialog, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
    EXPECT_EQ(WS_CAPTION, style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) << std::hex << style;
    EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_FALSE(exStyle & (WS_EX_CONTEXTHELP | WS_EX_TOOLWINDOW)) << std::hex << exStyle;
    EXPECT_EQ(nullptr, GetMenu(dialog));
    // Resizing from the frame is not offered: the border hit-tests as a plain border.
    RECT frame{};
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(HTBORDER, SendMessageA(dialog, WM_NCHITTEST, 0, MAKELPARAM(frame.right - 1, frame.bottom - 1)));

    EXPECT_EQ(gui::App().Handle(), GetWindow(dialog, GW_OWNER));
    // The box is filled with the button-face colour.
    {
        const gui::ClientDC screen(nullptr);
        const gui::MemoryDC memory(screen.Get());
        const gui::Bitmap bitmap(CreateCompatibleBitmap(screen.Get(), client.right, client.bottom));
        ASSERT_TRUE(bitmap);
        const gui::SelectScope select(memory.Get(), bitmap.Get());
        SendMessageA(dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory.Get()), 0);
        EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetPixel(memory.Get(), 200, 190));
    }
    // No default button: Enter presses only the button that has the focus.
    EXPECT_NE(DC_HASDEFID, HIWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)));
}

TEST_F(AboutBoxTest, OnlyTheTwoLinkLabelsShowHintsAndTheHandPointer)
{
    auto box = gui::MakeForm<TFormAboutBox>();
    HWND tooltip = box->HintControl().Handle();
    ASSERT_NE(nullptr, tooltip);
    std::vector<std::pair<HWND, std::string>> tools;
    const int count = static_cast<int>(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        char text[256] = {};
        TTTOOLINFOA info{};
        info.cbSize = TTTOOLINFOA_V2_SIZE;
        info.lpszText = text;
        ASSERT_TRUE(SendMessageA(tooltip, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&info)));
        tools.emplace_back(reinterpret_cast<HWND>(info.uId), text);
    }
    const std::vector<std::pair<HWND, std::string>> expected = {{box->urllabel.Handle(), "AKSA im Internet..."},
                                                                {box->urllabel2.Handle(), "Tarnwerk im Internet..."}};
    EXPECT_EQ(expected, tools);

    HCURSOR hand = LoadCursor(nullptr, IDC_HAND);
    for (const Expected& e : Layout)
    {
        SCOPED_TRACE(e.name);
        HWND child = Child(box->Handle(), e.name);
        const bool link = std::strncmp(e.name, "urllabel", 8) == 0;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        SendMessageA(child, WM_SETCURSOR, reinterpret_cast<WPARAM>(child), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(link, GetCursor() == hand);
        if (link)
        {
            // The label itself takes the mouse (a plain static lets it through to the box).
            RECT rect{};
            GetWindowRect(child, &rect);
            EXPECT_EQ(HTCLIENT, SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(rect.left + 2, rect.top + 2)));
        }
    }
}

TEST(CentredOver, HalvesTruncatedTowardsZeroAndNegativeBecomesZero)
{
    struct Case
    {
        RECT main;
        SIZE box;
        POINT expected;
    } cases[] = {
        {{247, 240, 870, 662}, {385, 227}, {247 + 119, 240 + 97}}, // 238/2, 195/2 truncated
        {{100, 100, 200, 150}, {101, 51}, {100, 100}},             // -1/2 is 0, not -1
        {{-300, 20, 323, 442}, {385, 227}, {0, 20 + 97}},          // left edge beyond the screen
        {{10, -400, 633, 22}, {385, 227}, {10 + 119, 0}},          // top edge beyond the screen
        {{-50, -60, 10, 0}, {385, 227}, {0, 0}},                   // box larger than the main window
    };
    for (const Case& c : cases)
    {
        const POINT p = CentredOver(c.main, c.box);
        EXPECT_EQ(c.expected.x, p.x) << "main " << Describe(c.main);
        EXPECT_EQ(c.expected.y, p.y) << "main " << Describe(c.main);
    }
}

// ---------------------------------------------------------------------------------------------

TEST_F(AboutBoxTest, InfoShowsANewModalBoxCentredOverTheMainWindowWhereItIsNow)
{
    // Worked out by hand for the frames of this desktop: the main window is 623 x 408 with its
    // frame, the box 385 x 223, so the box stands (623 - 385) / 2 = 119 right of the main window's
    // left edge and (408 - 223) / 2 = 92.5, truncated to 92, below its top; a negative place is 0.
    constexpr SIZE mainSize{623, 408};
    constexpr SIZE boxSize{385, 223};
    struct Case
    {
        POINT main;     // the main window's place
        POINT expected; // the box's
    } cases[] = {
        {{247, 240}, {366, 332}}, // 247 + 119, 240 + 92
        {{500, 60}, {619, 152}},  // 500 + 119, 60 + 92
        {{-400, 300}, {0, 392}},  // -400 + 119 = -281
        {{100, -300}, {219, 0}},  // -300 + 92 = -208
        {{-500, -350}, {0, 0}},   // -381, -258
    };
    std::vector<HWND> seen;
    HWND main = Form1->Handle();
    for (const Case& c : cases)
    {
        SCOPED_TRACE("main window at " + std::to_string(c.main.x) + "," + std::to_string(c.main.y));
        SetWindowPos(main, nullptr, c.main.x, c.main.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RECT mainRect{};
        GetWindowRect(main, &mainRect);
        ASSERT_EQ(Describe(RECT{c.main.x, c.main.y, c.main.x + mainSize.cx, c.main.y + mainSize.cy}),
                  Describe(mainRect));
        RECT boxRect{};
        bool mainEnabled = true;
        HWND focus = nullptr;
        HWND active = nullptr;
        HWND button = nullptr;
        auto driver = AboutBoxDriver({[&](HWND box) {
            button = Child(box, "Button1");
            GetWindowRect(box, &boxRect);
            mainEnabled = IsWindowEnabled(main) != FALSE;
            focus = GetFocus();
            active = GetActiveWindow();
            SendMessageA(Child(box, "Button1"), BM_CLICK, 0, 0);
        }});
        Press(Form1->ButtonInfo);
        ASSERT_EQ(1u, driver.Boxes().size()) << "the box was not shown";
        HWND box = driver.Box();
        EXPECT_FALSE(driver.Forced());

        EXPECT_EQ(Describe(RECT{c.expected.x, c.expected.y, c.expected.x + boxSize.cx, c.expected.y + boxSize.cy}),
                  Describe(boxRect));

        EXPECT_FALSE(mainEnabled) << "the main window took input while the box was shown";
        EXPECT_EQ(box, active);
        EXPECT_EQ(button, focus);
        EXPECT_FALSE(IsWindow(box)) << "the box was not freed";
        EXPECT_TRUE(IsWindowEnabled(main));
        for (HWND earlier : seen)
            EXPECT_NE(earlier, box);
        seen.push_back(box);
        FlushEvents();
    }
}

TEST_F(AboutBoxTest, OkEnterCloseBoxAndAltF4CloseTheBox)
{
    struct Case
    {
        const char* way;
        std::function<void(HWND box)> close;
    } cases[] = {
        {"OK clicked", [](HWND box) { Click(Child(box, "Button1")); }},
        {"Enter", [](HWND) { PressKey(VK_RETURN); }},
        {"Alt+O", [](HWND) { PressKey('O', {VK_MENU}); }},
        {"close box", [](HWND box) { PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Alt+F4", [](HWND) { PressKey(VK_F4, {VK_MENU}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.way);
        auto driver = AboutBoxDriver({c.close});
        Press(Form1->ButtonInfo);
        ASSERT_EQ(1u, driver.Boxes().size());
        EXPECT_EQ(driver.Steps(), driver.StepsRun());
        EXPECT_FALSE(driver.Forced()) << "the box stayed open";
        EXPECT_FALSE(IsWindow(driver.Box()));
        EXPECT_TRUE(IsWindowEnabled(Form1->Handle()));
        FlushEvents();
    }
}

TEST_F(AboutBoxTest, EscapeTabAndClicksOnPlainLabelsAndPicturesLeaveTheBoxAsItIs)
{
    ShellExecuteSpy spy;
    ASSERT_TRUE(spy.Installed());
    std::vector<std::string> log;
    auto note = [&log](HWND box, const char* after) {
        if (!IsWindowVisible(box))
            log.push_back(std::string("closed by ") + after);
        if (GetFocus() != Child(box, "Button1"))
            log.push_back(std::string("focus moved by ") + after);
    };
    auto driver = AboutBoxDriver({
        [](HWND) { PressKey(VK_ESCAPE); },
        [&](HWND box) {
            note(box, "Escape");
            PressKey(VK_TAB);
        },
        [&](HWND box) {
            note(box, "Tab");
            for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Image1", "Image2"})
                Click(Child(box, name));
        },
        [&](HWND box) {
            note(box, "clicks on labels and pictures");
            Click(Child(box, "Button1"));
        },
    });
    Press(Form1->ButtonInfo);
    ASSERT_EQ(1u, driver.Boxes().size());
    EXPECT_EQ(driver.Steps(), driver.StepsRun()) << "the box closed before the last step";
    EXPECT_EQ(std::vector<std::string>{}, log);
    EXPECT_FALSE(driver.Forced()) << "OK did not close the box";
    EXPECT_TRUE(spy.Calls().empty()) << spy.Calls().front().file;
}

TEST_F(AboutBoxTest, LinkLabelsOpenTheirCaptionThroughTheShellAndTheBoxStaysOpen)
{
    BrowserRecorder recorder;
    ASSERT_TRUE(recorder.Active());
    ShellExecuteSpy spy;
    ASSERT_TRUE(spy.Installed());
    bool openAfterClicks = false;
    std::vector<std::string> opened;
    auto driver = AboutBoxDriver({
        [](HWND box) { Click(Child(box, "urllabel")); },
        [](HWND box) {
            // What counts is the caption at the time of the click.
            SetWindowTextA(Child(box, "urllabel2"), "https://www.example.net/a?b=1&c=2");
            Click(Child(box, "urllabel2"));
        },
        [&](HWND box) {
            opened = recorder.Entries(2);
            openAfterClicks = IsWindowVisible(box) && IsWindowEnabled(box);
            Click(Child(box, "Button1"));
        },
    });
    Press(Form1->ButtonInfo);
    ASSERT_EQ(1u, driver.Boxes().size());
    EXPECT_EQ(driver.Steps(), driver.StepsRun()) << "the box closed before the last step";
    EXPECT_TRUE(openAfterClicks);
    EXPECT_FALSE(driver.Forced());

    const std::vector<std::string> files = {"https://www.example.org/", "https://www.example.net/a?b=1&c=2"};
    ASSERT_EQ(files.size(), spy.Calls().size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        const ShellCall& call = spy.Calls()[i];
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(gui::App().Handle(), call.owner) << "owner is the application window, not the box";
        EXPECT_FALSE(call.verbNull);
        EXPECT_EQ("open", call.verb);
        EXPECT_EQ(files[i], call.file);
        EXPECT_TRUE(call.parametersNull);
        EXPECT_TRUE(call.directoryNull);
        EXPECT_EQ(SW_SHOWNORMAL, call.show);
    }
    EXPECT_EQ(files, opened) << "what the browser was started with";
}

} // namespace
