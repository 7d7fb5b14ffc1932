// What the start pays for: the main window, built as the main routine builds it, shows its envelope
// without an image decoder and without COM; the about box brings both when it is opened, for its
// GIF pictures and the shell's links. The hints wait for the mouse. A program of its own, so
// nothing before has loaded either.
#include "MainWindow.h"

#include "app/Unit2.h"

#include <objbase.h>

using namespace tarnwerk::test;

namespace
{

struct TooltipSearch
{
    HWND owner;
    int found;
};

BOOL CALLBACK CountTooltip(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<TooltipSearch*>(data);
    if (gui::ClassName(window) == TOOLTIPS_CLASSA && GetWindow(window, GW_OWNER) == search->owner)
        ++search->found;
    return TRUE;
}

// The tooltip controls this thread has made for `owner`.
int TooltipsOf(HWND owner)
{
    TooltipSearch search{owner, 0};
    EnumThreadWindows(GetCurrentThreadId(), CountTooltip, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// True when COM was initialised on this thread before (CoInitialize then answers S_FALSE).
bool ComInitialised()
{
    const HRESULT hr = CoInitialize(nullptr);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == S_FALSE;
}

TEST_F(MainWindowTest, HintsAreMadeWhenTheMouseFirstMovesOverTheWindow)
{
    EXPECT_EQ(TooltipsOf(Form1->Handle()), 0) << "a tooltip control at start";
    const DWORD at = MAKELPARAM(5, 5);
    SendMessageA(Form1->BitBtnEncode.Handle(), WM_MOUSEMOVE, 0, at);
    ASSERT_EQ(TooltipsOf(Form1->Handle()), 1);
    HWND tips = Form1->HintControl().Handle();
    EXPECT_EQ(ToolText(tips, Form1->Handle(), Form1->BitBtnEncode.Handle()), "Kodieren starten!");
    SendMessageA(Form1->EditName.Handle(), WM_MOUSEMOVE, 0, at);
    EXPECT_EQ(TooltipsOf(Form1->Handle()), 1) << "one tooltip control for the window";
}

TEST_F(MainWindowTest, HintSetBeforeTheMouseCameIsTheOneShown)
{
    Form1->MemoMailOutput.SetHint("mailto:a@b|rest");
    SendMessageA(Form1->MemoMailOutput.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(ToolText(Form1->HintControl().Handle(), Form1->Handle(), Form1->MemoMailOutput.Handle()), "mailto:a@b");
}

TEST_F(MainWindowTest, MainWindowStartsWithoutImageDecoderOrComAndTheAboutBoxBringsThem)
{
    ShowActive();
    Pump(10, 200);
    EXPECT_EQ(ClientSize(Form1->Image1.Handle()).cx, 15) << "the envelope is shown all the same";
    EXPECT_EQ(GetModuleHandleA("windowscodecs.dll"), nullptr) << "the image codecs were loaded at start";
    EXPECT_FALSE(ComInitialised()) << "COM was initialised at start";

    {
        auto box = gui::MakeForm<TFormAboutBox>();
        EXPECT_EQ(ClientSize(box->Image1.Handle()).cx, 119);
        EXPECT_NE(GetModuleHandleA("windowscodecs.dll"), nullptr) << "the about box decoded its GIFs without WIC?";
        EXPECT_TRUE(ComInitialised()) << "the about box's pictures and links need COM";
    }
    // COM stays with the application object once initialised: a second box finds it.
    auto again = gui::MakeForm<TFormAboutBox>();
    EXPECT_TRUE(ComInitialised());
}

} // namespace
