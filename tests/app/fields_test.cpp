// The three edit fields: the 300-character limit for typing and pasting while text set by the
// program is not cut, and the popup menu that replaces the edit menu in all three.
#include "MainWindow.h"

#include "gui/Clipboard.h"

using namespace tarnwerk::test;

namespace
{

const char* const Fields[] = {"EditMailInput", "EditSubject", "EditName"};

TEST_F(MainWindowTest, TypingAndPastingStopAt300Characters)
{
    for (const char* name : Fields)
    {
        SCOPED_TRACE(name);
        HWND field = Window(name);
        for (int i = 0; i < 310; ++i)
            SendMessageA(field, WM_CHAR, 'a' + i % 26, 0);
        EXPECT_EQ(Control(name).Text().size(), 300u) << "typed";

        SetWindowTextA(field, std::string(290, 'b').c_str());
        SendMessageA(field, EM_SETSEL, 290, 290);
        ASSERT_TRUE(gui::SetClipboardText(Form1->Handle(), std::string(25, 'c')).Ok());
        SendMessageA(field, WM_PASTE, 0, 0);
        EXPECT_EQ(Control(name).Text(), std::string(290, 'b') + std::string(10, 'c')) << "pasted";

        // Text set by the program is not cut; typing adds nothing to it.
        const std::string long400(400, 'd');
        SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(long400.c_str()));
        EXPECT_EQ(Control(name).Text(), long400) << "set by the program";
        SendMessageA(field, EM_SETSEL, 400, 400);
        SendMessageA(field, WM_CHAR, 'e', 0);
        EXPECT_EQ(Control(name).Text(), long400);
    }
}

TEST_F(MainWindowTest, PopupMenuReplacesTheEditMenuInEveryField)
{
    ShowActive();
    for (const char* name : Fields)
    {
        SCOPED_TRACE(name);
        HWND field = Window(name);
        RECT place{};
        GetWindowRect(field, &place);

        // The context-menu key: at the upper left corner of the field.
        Form1->ButtonEnd.SetFocus();
        {
            MenuSpy spy;
            ASSERT_TRUE(spy.Installed());
            SendMessageA(field, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(field), -1);
            ASSERT_EQ(spy.Menus().size(), 1u);
            const auto& menu = spy.Menus()[0];
            EXPECT_EQ(menu.itemCount, 1);
            EXPECT_EQ(menu.captions, std::vector<std::string>{"&kontakt@example.com"});
            EXPECT_EQ(menu.owner, Form1->Handle());
            EXPECT_EQ(menu.window.left, place.left);
            EXPECT_EQ(menu.window.top, place.top);
        }
        EXPECT_EQ(NameOf(GetFocus()), name) << "the field takes the focus";

        // The right mouse button, as a person clicks: at the mouse.
        Form1->ButtonEnd.SetFocus();
        MenuSpy spy;
        const POINT at{place.left + 40, place.top + 8};
        Click(at, true);
        ASSERT_EQ(spy.Menus().size(), 1u) << "no menu, or the edit menu too";
        EXPECT_EQ(spy.Menus()[0].captions, std::vector<std::string>{"&kontakt@example.com"});
        EXPECT_EQ(spy.Menus()[0].window.left, at.x);
        EXPECT_EQ(spy.Menus()[0].window.top, at.y);
        EXPECT_EQ(NameOf(GetFocus()), name);
    }
}

TEST_F(MainWindowTest, TextAreasHaveNoHintBeforeTheFirstRunAndShowThePartBeforeTheBar)
{
    HWND tips = Form1->HintControl().Handle();
    auto shown = [&](gui::Control& control) { return ToolText(tips, Form1->Handle(), control.Handle()); };
    for (gui::TextArea* area : {&Form1->MemoMailOutput, &Form1->MemoUnicode, &Form1->MemoComplete})
    {
        EXPECT_EQ(shown(*area), "") << area->Name();
        area->SetHint("mailto:a|b@example.com");
        EXPECT_EQ(shown(*area), "mailto:a") << area->Name();
    }
    Form1->MemoJavascript.SetHint("never shown");
    bool none = SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0) == 11;
    EXPECT_TRUE(none) << "the JavaScript text area never shows a hint";
}

} // namespace
