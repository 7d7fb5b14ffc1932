// A fresh main window for each test, built as the main routine builds it.
#pragma once

#include "app/Unit1.h"
#include "resource.h"

#include "LayerTestKit.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>

class MainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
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
        form_.reset();
        Form1 = nullptr;
        layertest::Pump(10, 200);
    }
    // Shows the window and makes it the active one, as at program start.
    void ShowActive()
    {
        Form1->Show();
        ASSERT_TRUE(layertest::Activate(Form1->Handle())) << "the main window did not become the foreground window";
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

    std::unique_ptr<TForm1> form_;
};
