// The keyboard of the main window: the keyboard order in both directions (hidden pages skipped),
// the first focus, Tab and Shift+Tab as real keys, Alt with the page and button accelerators,
// Ctrl+Tab between the pages, and Enter and Esc pressing nothing.
#include "MainWindow.h"

#include <vector>

using namespace tarnwerk::test;

namespace
{

// The keyboard order with the page shown; the two names of the page's text areas go in the middle.
std::vector<std::string> Order(std::vector<std::string> page)
{
    std::vector<std::string> order{"EditMailInput", "EditSubject",  "checksubject", "checkname",
                                   "EditName",      "BitBtnEncode", "PageControl1"};
    order.insert(order.end(), page.begin(), page.end());
    for (const char* name : {"BitBtnCopy", "BitBtnHelp", "ButtonInfo", "ButtonEnd"})
        order.push_back(name);
    return order;
}

class KeyboardTest : public MainWindowTest
{
protected:
    // GetNextDlgTabItem from every control of `order`, forwards and backwards, wrapping around.
    void ExpectOrder(const std::vector<std::string>& order)
    {
        const size_t n = order.size();
        for (size_t i = 0; i < n; ++i)
        {
            HWND from = Window(order[i].c_str());
            EXPECT_EQ(NameOf(GetNextDlgTabItem(Form1->Handle(), from, FALSE)), order[(i + 1) % n])
                << "Tab from " << order[i];
            EXPECT_EQ(NameOf(GetNextDlgTabItem(Form1->Handle(), from, TRUE)), order[(i + n - 1) % n])
                << "Shift+Tab from " << order[i];
        }
    }
    std::string Focus() const { return NameOf(GetFocus()); }
};

TEST_F(KeyboardTest, OrderOnEveryPage)
{
    ShowActive();
    struct Case
    {
        int page;
        std::vector<std::string> controls;
    };
    // clang-format off
    const Case cases[] = {
        {0, {"MemoMailOutput", "MemoMailOutputKlartext"}},
        {1, {"MemoUnicode",    "MemoUnicodeKlartext"}},
        {2, {"MemoComplete",   "MemoCompleteKlartext"}},
        {3, {"MemoJavascript"}},
        {0, {"MemoMailOutput", "MemoMailOutputKlartext"}},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE("page " + std::to_string(c.page));
        Form1->PageControl1.SetActivePageIndex(c.page);
        ExpectOrder(Order(c.controls));
    }
}

TEST_F(KeyboardTest, FirstFocusThenTabAndShiftTabWalkTheOrder)
{
    ShowActive();
    EXPECT_EQ(Focus(), "EditMailInput") << "the focus when the window first becomes active";
    const std::vector<std::string> order = Order({"MemoMailOutput", "MemoMailOutputKlartext"});
    for (size_t i = 1; i <= order.size(); ++i)
    {
        PressKey(VK_TAB);
        EXPECT_EQ(Focus(), order[i % order.size()]) << "after " << i << " Tab";
    }
    // Back from EditMailInput: ButtonEnd, ButtonInfo, BitBtnHelp.
    for (const char* expected : {"ButtonEnd", "ButtonInfo", "BitBtnHelp"})
    {
        PressKey(VK_TAB, {VK_SHIFT});
        EXPECT_EQ(Focus(), expected);
    }
    // The focus comes back where it was when the window is activated again.
    SetActiveWindow(gui::App().Handle());
    Pump();
    ASSERT_TRUE(Activate(Form1->Handle()));
    EXPECT_EQ(Focus(), "BitBtnHelp");
}

TEST_F(KeyboardTest, AltWithAPageAcceleratorShowsThatPage)
{
    if (English())
        GTEST_SKIP() << "the English page captions carry no accelerator letters";
    ShowActive();
    struct Case
    {
        char letter;
        int page;
    } cases[] = {{'U', 1}, {'L', 2}, {'J', 3}, {'M', 0}};
    for (const Case& c : cases)
    {
        PressKey(static_cast<WORD>(c.letter), {VK_MENU});
        EXPECT_EQ(Form1->PageControl1.ActivePageIndex(), c.page) << "Alt+" << c.letter;
        EXPECT_EQ(SendMessageA(Window("PageControl1"), TCM_GETCURSEL, 0, 0), c.page) << "Alt+" << c.letter;
        EXPECT_EQ(Focus(), "PageControl1");
    }
    EXPECT_TRUE(IsWindowVisible(Form1->Handle()));
}

TEST_F(KeyboardTest, AltWithAButtonAcceleratorPressesIt)
{
    ShowActive();
    ClickSpy clicks;
    PressKey(English() ? 'X' : 'O', {VK_MENU});
    if (English())
    {
        EXPECT_TRUE(clicks.Clicked().empty()) << "the English captions carry no accelerator letters";
        return;
    }
    ASSERT_EQ(clicks.Clicked().size(), 1u);
    EXPECT_EQ(NameOf(clicks.Clicked()[0]), "BitBtnCopy");
    PressKey('B', {VK_MENU});
    EXPECT_FALSE(IsWindowVisible(Form1->Handle())) << "Alt+B (Beenden) closes the window";
}

TEST_F(KeyboardTest, CtrlTabSwitchesPagesFromTheTabRowAndFromAPage)
{
    ShowActive();
    Form1->PageControl1.SetFocus();
    PressKey(VK_TAB, {VK_CONTROL});
    EXPECT_EQ(Form1->PageControl1.ActivePageIndex(), 1);
    EXPECT_EQ(Focus(), "PageControl1") << "the focus stays on the tab row";
    PressKey(VK_TAB, {VK_CONTROL, VK_SHIFT});
    PressKey(VK_TAB, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(Form1->PageControl1.ActivePageIndex(), 3) << "back from the first page to the last";

    Form1->MemoJavascript.SetFocus();
    PressKey(VK_TAB, {VK_CONTROL});
    EXPECT_EQ(Form1->PageControl1.ActivePageIndex(), 0);
    EXPECT_EQ(Focus(), "MemoMailOutput") << "the focus leaves the hidden page for the page shown";
    EXPECT_EQ(Form1->MemoJavascript.Text(), "\r\n") << "Ctrl+Tab typed into the text area";

    // Elsewhere Ctrl+Tab is no page key.
    Form1->EditSubject.SetFocus();
    PressKey(VK_TAB, {VK_CONTROL});
    EXPECT_EQ(Form1->PageControl1.ActivePageIndex(), 0);
}

TEST_F(KeyboardTest, EnterAndEscInTheFieldsPressNothing)
{
    ShowActive();
    ClickSpy clicks;
    for (const char* field : {"EditMailInput", "EditSubject", "EditName"})
    {
        Control(field).SetFocus();
        PressKey(VK_RETURN);
        PressKey(VK_ESCAPE);
        EXPECT_EQ(Focus(), field);
    }
    Form1->MemoMailOutput.SetFocus();
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(clicks.Clicked().empty()) << "a button was pressed by " << NameOf(clicks.Clicked().front());
    EXPECT_TRUE(IsWindowVisible(Form1->Handle())) << "Esc closed the window";
    EXPECT_EQ(Form1->EditMailInput.Text(), "");
    EXPECT_EQ(Form1->MemoMailOutput.Text(), "");

    // A focused button is pressed by Enter; the text areas take Enter as a line break.
    Form1->BitBtnCopy.SetFocus();
    PressKey(VK_RETURN);
    ASSERT_EQ(clicks.Clicked().size(), 1u);
    EXPECT_EQ(NameOf(clicks.Clicked()[0]), "BitBtnCopy");
    Form1->MemoMailOutput.SetFocus();
    PressKey(VK_RETURN);
    EXPECT_EQ(Form1->MemoMailOutput.Text(), "\r\n");
}

} // namespace
