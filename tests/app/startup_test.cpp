// What the start pays for: the main window, built as the main routine builds it, shows its envelope
// without an image decoder and without COM; the about box brings both when it is opened, for its
// GIF pictures and the shell's links. A program of its own, so nothing before has loaded either.
#include "MainWindow.h"

#include "app/Unit2.h"

#include <objbase.h>

namespace
{

// True when COM was initialised on this thread before (CoInitialize then answers S_FALSE).
bool ComInitialised()
{
    const HRESULT hr = CoInitialize(nullptr);
    if (SUCCEEDED(hr))
        CoUninitialize();
    return hr == S_FALSE;
}

TEST_F(MainWindowTest, MainWindowStartsWithoutImageDecoderOrComAndTheAboutBoxBringsThem)
{
    ShowActive();
    layertest::Pump(10, 200);
    EXPECT_EQ(Form1->Image1.ImageWidth(), 15) << "the envelope is shown all the same";
    EXPECT_EQ(GetModuleHandleA("windowscodecs.dll"), nullptr) << "the image codecs were loaded at start";
    EXPECT_FALSE(ComInitialised()) << "COM was initialised at start";

    {
        auto box = gui::MakeForm<TFormAboutBox>();
        EXPECT_EQ(box->Image1.ImageWidth(), 119);
        EXPECT_NE(GetModuleHandleA("windowscodecs.dll"), nullptr) << "the about box decoded its GIFs without WIC?";
        EXPECT_TRUE(ComInitialised()) << "the about box's pictures and links need COM";
    }
    // COM stays with the application object once initialised: a second box finds it.
    auto again = gui::MakeForm<TFormAboutBox>();
    EXPECT_TRUE(ComInitialised());
}

} // namespace
