// The one fixture of the main window's tests: a fresh main window for each test, built as the main
// routine builds it (the help viewer loaded first, the application's title and icon set). A message
// box that a test does not watch for itself (an error escaping a handler) is answered and fails
// the test instead of blocking it.
#pragma once

#include "app/Unit1.h"
#include "resource.h"

#include "Events.h"
#include "LayerTestKit.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class MainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The help file lies beside the test program, where the program takes it from.
        SetCurrentDirectoryA(tarnwerk::test::ExeDirectory().c_str());
        gui::HtmlHelpUnits::Load();
        ASSERT_TRUE(gui::App().Initialize().Ok());
        gui::App().SetTitle("Tarnwerk");
        gui::App().SetIcon(IDI_TARNWERK);
    }
    void SetUp() override
    {
        form_ = gui::MakeForm<TForm1>();
        Form1 = form_.get();
    }
    void TearDown() override
    {
        for (const auto& box : unexpectedBoxes_.Boxes())
            ADD_FAILURE() << "message box \"" << box.caption << "\": " << box.text;
        form_.reset();
        Form1 = nullptr;
        // A close posts the quit message for the loop; the next test starts with an empty queue.
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        {
        }
        tarnwerk::test::Pump(10, 200);
    }

    // Shows the window at its place, as the main routine does, and lets it settle.
    void Show()
    {
        Form1->Show();
        tarnwerk::test::Pump();
    }
    // Shows the window and makes it the active one, as at program start.
    void ShowActive()
    {
        Form1->Show();
        ASSERT_TRUE(tarnwerk::test::Activate(Form1->Handle()))
            << "the main window did not become the foreground window";
    }
    static bool English() { return std::strcmp(InterfaceLanguage, "en") == 0; }
    gui::Control& Control(const char* name) const
    {
        auto* control = dynamic_cast<gui::Control*>(Form1->FindComponent(name));
        if (!control)
            throw std::logic_error(std::string("no control ") + name);
        return *control;
    }
    HWND Window(const char* name) const { return Control(name).Handle(); }
    // The name of the component whose window `window` is ("Form1" for the main window).
    static std::string NameOf(HWND window)
    {
        if (window == Form1->Handle())
            return "Form1";
        if (auto* control = gui::Control::FromHandle(window))
            return control->Name();
        return window ? "foreign window of class " + gui::ClassName(window) : "no window";
    }
    // Presses a button the way the user does: the click reaches the form as BN_CLICKED.
    static void Press(gui::Control& button) { SendMessageA(button.Handle(), BM_CLICK, 0, 0); }

    // The one message box a step showed, with OK as its only button.
    struct ExpectedBox
    {
        const char* text;
        const char* caption;
        tarnwerk::test::MessageBoxIcon icon;
    };
    static void ExpectOneBox(const tarnwerk::test::MessageBoxWatcher& watcher, const ExpectedBox& expected)
    {
        ASSERT_EQ(watcher.Boxes().size(), 1u);
        const tarnwerk::test::MessageBoxRecord& box = watcher.Boxes()[0];
        EXPECT_EQ(box.text, expected.text);
        EXPECT_EQ(box.caption, expected.caption);
        EXPECT_EQ(box.icon, expected.icon) << ToString(box.icon);
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    }

    // Made before the window, so that it sees every box of the test; a test's own watcher nests
    // inside it and takes the boxes the test expects.
    tarnwerk::test::MessageBoxWatcher unexpectedBoxes_;
    std::unique_ptr<TForm1> form_;
};

// The main window's tests that start with the window shown at its place.
class ShownMainWindowTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Show();
    }
};
