// The flat look as painted: each control rendered through its PaintContent (WM_PRINTCLIENT, or
// WM_PRINT for the frame of an edit field) into a memory bitmap, with and without the look.
#include "gui/CheckBox.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/GlyphButton.h"
#include "gui/GroupBox.h"
#include "gui/Picture.h"
#include "gui/XPMenu.h"

#include "resource.h"

#include "LayerTestKit.h"
#include "MessageBoxWatcher.h"
#include "Pictures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwerk::test;

namespace
{

using gui::Flags;
using gui::Kind;

// Paints controls of a small test form into memory bitmaps and compares exact pixel colours, with
// the look switched on or off per form. A test makes a PaintForm, Render turns one control into a
// canvas, and the test then looks up single pixels or counts pixels of one colour. Paler and Grey
// work out the colours expected for dimmed and disabled glyphs. A canvas keeps the state of its
// moment, so a test can change a control, render again and compare both. The shared gui::App()
// must be initialised before the first form is made, which the fixture does once.
gui::XPMenuSettings Look(bool active)
{
    gui::XPMenuSettings settings;
    // The remaining settings keep their defaults, so a flat and a plain form differ in this one
    // value.
    settings.Active = active;
    return settings;
}

// A form with one control of each kind under test. Both pictures carry pure blue as their colour,
// so a test can tell by counting blue whether the background shows through.
class PaintForm : public gui::Form
{
public:
    // Flat gets its settings in the initialiser list, so they are already in place when Build runs
    // in the body.
    explicit PaintForm(bool flat) : Flat(Look(flat)) { Build(Definition()); }

    gui::GlyphButton Encode;
    gui::GlyphButton Help;
    gui::GroupBox Group;
    gui::EditField Edit;
    gui::CheckBox Check;
    // Besides switching the look on, this member is asked by the frame test for the expected frame
    // colours.
    gui::TXPMenu Flat;
    gui::Picture Envelope;
    gui::Picture Logo;

private:
    // Built on the first call and then shared by later forms. That works because the rows hold
    // pointers to members, not addresses inside one particular form.
    static const gui::FormDefinition<PaintForm>& Definition()
    {
        using F = PaintForm;
        // clang-format off
        static const gui::FormDefinition<PaintForm> definition{
            {"PaintForm", "Malen", gui::FormBorder::Dialog, 0, 0, 400, 300, gui::FontSpec{}, gui::clBtnFace, 13},
            nullptr, nullptr,
            {
                // member       kind               name        parent   place and size      caption       hint         font     colour                       order  flags               resource                         max           popup     handler
                {&F::Encode,   {Kind::GlyphButton, "Encode",   "",      {10, 10, 89, 25},   "&Kodieren!", gui::NoHint, nullptr, gui::clDefault,              0,     Flags::None,        gui::Resource(IDB_ENCODE),       gui::NoLimit, nullptr}, nullptr},
                {&F::Help,     {Kind::GlyphButton, "Help",     "",      {10, 40, 89, 25},   "&Hilfe",     gui::NoHint, nullptr, gui::clDefault,              1,     Flags::None,        gui::Resource(IDB_HELP),         gui::NoLimit, nullptr}, nullptr},
                {&F::Group,    {Kind::GroupBox,    "Group",    "",      {120, 10, 200, 80}, " G ",        gui::NoHint, nullptr, gui::clBtnFace,              2,     Flags::None,        gui::NoResource,                 gui::NoLimit, nullptr}, nullptr},
                {&F::Edit,     {Kind::EditField,   "Edit",     "Group", {10, 20, 150, 17},  "",           gui::NoHint, nullptr, gui::clWindow,               0,     Flags::None,        gui::NoResource,                 gui::NoLimit, nullptr}, nullptr},
                {&F::Check,    {Kind::CheckBox,    "Check",    "",      {10, 80, 80, 14},   "Haken",      gui::NoHint, nullptr, gui::clBtnFace,              3,     Flags::None,        gui::NoResource,                 gui::NoLimit, nullptr}, nullptr},
                {&F::Flat,     {Kind::TXPMenu,     "Flat",     "",      {0, 0, 0, 0},       "",           gui::NoHint, nullptr, gui::clDefault,              -1,    Flags::None,        gui::NoResource,                 gui::NoLimit, nullptr}, nullptr},
                {&F::Envelope, {Kind::Picture,     "Envelope", "",      {10, 110, 0, 0},    "",           gui::NoHint, nullptr, gui::FixedColour(0, 0, 255), -1,    Flags::None,        gui::Resource(IDR_ENVELOPE_GIF), gui::NoLimit, nullptr}, nullptr},
                {&F::Logo,     {Kind::Picture,     "Logo",     "",      {10, 130, 0, 0},    "",           gui::NoHint, nullptr, gui::FixedColour(0, 0, 255), -1,    Flags::Transparent, gui::Resource(IDR_LOGO_GIF),     gui::NoLimit, nullptr}, nullptr},
            }};
        // clang-format on
        return definition;
    }
};

class PaintTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::App().Initialize().Ok()); }

    // Moves each channel the given percentage of its way to 255, rounding down: green (0, 255, 0)
    // at 30 gives 255 * 30 / 100 = 76, so (76, 255, 76). A channel at 255 stays there.
    static COLORREF Paler(COLORREF c, int percent)
    {
        auto up = [percent](int v) { return v + (255 - v) * percent / 100; };
        return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
    }
    // The weights add up to 100, so white stays 255 and no channel can overflow. Pure green gives
    // 255 * 59 / 100 = 150.
    static COLORREF Grey(COLORREF c)
    {
        const int g = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
        return RGB(g, g, g);
    }
    // The bitmap takes the size of the whole window, not of the client area, so that with
    // withFrame the frame fits and pixel 0, 0 is the window's outer corner.
    static std::unique_ptr<Canvas> Render(gui::Control& control, bool withFrame = false)
    {
        RECT r{};
        GetWindowRect(control.Handle(), &r);
        auto canvas = std::make_unique<Canvas>(r.right - r.left, r.bottom - r.top);
        canvas->Render(control.Handle(), withFrame);
        return canvas;
    }
};

TEST_F(PaintTest, GlyphLeavesOutItsTransparentColourAndIsPalerUnlessTheMouseIsOver)
{
    auto form = gui::MakeForm<PaintForm>(true);
    // The glyph as the tests' own reader has it: its bottom-left pixel is the transparent colour.
    const PictureData glyph = ReadPicture(IDB_ENCODE);
    ASSERT_FALSE(glyph.Empty());
    const COLORREF transparent = glyph.Colour(0, glyph.height - 1);
    EXPECT_EQ(transparent, RGB(0xC0, 0xC0, 0xC0)) << "the bottom-left pixel of the encode glyph";
    const COLORREF green = RGB(0, 255, 0);
    // If the button face had the glyph's transparent colour, the counts below would find face
    // pixels and prove nothing, so the test stops here.
    ASSERT_NE(GetSysColor(COLOR_BTNFACE), transparent);

    auto normal = Render(form->Encode);
    EXPECT_EQ(normal->Count(transparent), 0) << "the transparent colour was painted";
    EXPECT_EQ(normal->Count(green), 0) << "the glyph is not paler while the mouse is elsewhere";
    // The colour searched for is exactly (76, 255, 76).
    EXPECT_GT(normal->Count(Paler(green, 30)), 10) << "no 30 % paler disc";

    // The mouse over the button: the glyph in its own colours.
    SendMessageA(form->Encode.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // The mouse message was sent, not posted, so the button has handled it before this render; the
    // real pointer plays no part.
    auto hot = Render(form->Encode);
    EXPECT_EQ(hot->Count(transparent), 0);
    EXPECT_GT(hot->Count(green), 10);
    EXPECT_NE(hot->At(2, 12), normal->At(2, 12)) << "the face did not change under the mouse: " << Hex(hot->At(2, 12));

    // Disabled: grey levels, no colour.
    EnableWindow(form->Encode.Handle(), FALSE);
    // The test sends no mouse-leave message before disabling the button, so the disabled look has
    // to win over the hover look.
    auto disabled = Render(form->Encode);
    EXPECT_EQ(disabled->Count(green), 0);
    // Green becomes grey 150 first and is then lightened by 10 percent: 150 + 105 * 10 / 100 = 160
    // in each channel.
    EXPECT_GT(disabled->Count(Paler(Grey(green), 10)), 10) << "no grey disc";
}

TEST_F(PaintTest, HelpGlyphKeepsItsFaintFieldButNotItsMargin)
{
    auto form = gui::MakeForm<PaintForm>(true);
    const PictureData glyph = ReadPicture(IDB_HELP);
    ASSERT_FALSE(glyph.Empty());
    EXPECT_EQ(glyph.Colour(0, glyph.height - 1), RGB(0xC0, 0xC0, 0xC0)) << "the bottom-left pixel of the help glyph";
    SendMessageA(form->Help.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    auto hot = Render(form->Help);
    EXPECT_EQ(hot->Count(RGB(0xC0, 0xC0, 0xC0)), 0) << "the light grey margin was painted";
    // This grey is just one level below the transparent #C0C0C0 in each channel, so the colour
    // must be matched exactly; a tolerance of one would wipe out the field too.
    EXPECT_GT(hot->Count(RGB(0xBF, 0xBF, 0xBF)), 4) << "the #BFBFBF field behind the sheet is gone";
}

TEST_F(PaintTest, WithoutTheLookGlyphsAreNotDimmed)
{
    auto form = gui::MakeForm<PaintForm>(false);
    auto normal = Render(form->Encode);
    EXPECT_GT(normal->Count(RGB(0, 255, 0)), 10);
    // Leaving out the transparent colour does not depend on the look.
    EXPECT_EQ(normal->Count(RGB(0xC0, 0xC0, 0xC0)), 0);
}

TEST_F(PaintTest, FlatFramesOfGroupBoxAndEditField)
{
    auto flat = gui::MakeForm<PaintForm>(true);
    // Both forms live at the same time, so the look must act per form and not on the whole
    // program.
    auto plain = gui::MakeForm<PaintForm>(false);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);

    auto group = Render(flat->Group);
    RECT r{};
    GetClientRect(flat->Group.Handle(), &r);
    // The bottom-left corner is read because the caption interrupts the frame only at the top.
    EXPECT_EQ(group->At(0, r.bottom - 1), flat->Flat.GroupFrameColour()) << Hex(group->At(0, r.bottom - 1));
    EXPECT_NE(flat->Flat.GroupFrameColour(), face) << "the line is a shade darker than the face";
    // One pixel further in on the diagonal: a second frame line would show here, as it does for
    // the etched frame below.
    EXPECT_EQ(group->At(1, r.bottom - 2), face) << "one line only, no 3-D edge";
    auto etched = Render(plain->Group);
    EXPECT_NE(etched->At(1, r.bottom - 2), face) << "without the look the frame is the etched 3-D one";

    // The edit field's frame lies in a one-pixel margin around its text.
    auto edit = Render(flat->Edit, true);
    EXPECT_EQ(edit->At(0, 0), flat->Flat.FrameColour(false)) << Hex(edit->At(0, 0));
    EXPECT_EQ(edit->At(1, 1), GetSysColor(COLOR_WINDOW));
    SendMessageA(flat->Edit.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    auto hot = Render(flat->Edit, true);
    EXPECT_EQ(hot->At(0, 0), flat->Flat.FrameColour(true)) << "a light tint of the highlight under the mouse";
    EXPECT_NE(flat->Flat.FrameColour(true), flat->Flat.FrameColour(false));
    RECT client{};
    GetClientRect(plain->Edit.Handle(), &client);
    // The client area is as wide as the definition's 150; a one-pixel margin on both sides would
    // leave 148.
    EXPECT_EQ(client.right, 150) << "no frame without the look";
}

TEST_F(PaintTest, FlatCheckBoxDrawsItsMarkInTheHighlightColour)
{
    auto form = gui::MakeForm<PaintForm>(true);
    const COLORREF mark = GetSysColor(COLOR_HIGHLIGHT);
    // Shows first that nothing else in the box uses the highlight colour, so the pixels counted
    // after checking belong to the mark.
    EXPECT_EQ(Render(form->Check)->Count(mark), 0);
    form->Check.SetChecked(true);
    EXPECT_GT(Render(form->Check)->Count(mark), 10);
}

TEST_F(PaintTest, PicturesOpaqueAndTransparent)
{
    auto form = gui::MakeForm<PaintForm>(true);
    const COLORREF parent = RGB(0, 0, 255);
    auto envelope = Render(form->Envelope);
    // The definition gives the pictures a size of 0 by 0, so the width can only come from the
    // image.
    EXPECT_EQ(ClientSize(form->Envelope.Handle()).cx, 15) << "the picture takes the size of its image";
    EXPECT_EQ(envelope->Count(parent), 0) << "an opaque picture shows nothing of its background";
    EXPECT_EQ(envelope->At(0, 0), RGB(0, 0, 0)) << "the black outline";
    EXPECT_GT(envelope->Count(RGB(0xFF, 0xFF, 0xCC)), 20) << "the cream fill";

    auto logo = Render(form->Logo);
    EXPECT_EQ(ClientSize(form->Logo.Handle()).cx, 119);
    EXPECT_EQ(ClientSize(form->Logo.Handle()).cy, 68);
    // The logo's row has Flags::Transparent, the envelope's has not. Of its 119 * 68 = 8092
    // pixels, more than 100 must be blue.
    EXPECT_GT(logo->Count(parent), 100) << "the transparent pixels of the logo do not show the parent";
    EXPECT_EQ(logo->Count(RGB(255, 255, 255)), 0) << "white, the transparent index, was painted";
}

// Paint code draws what it can and never opens a box: a device context that every GDI call fails
// on (one deleted already) leaves each control unpainted, without an error box, and the next
// paint works as before.
TEST_F(PaintTest, PaintingIntoAFailingDeviceContextShowsNoBoxAndTheNextPaintWorks)
{
    auto form = gui::MakeForm<PaintForm>(true);
    HDC dead = CreateCompatibleDC(nullptr);
    ASSERT_NE(dead, nullptr);
    // Deleting the context keeps a handle value that was once real but that GDI now rejects.
    DeleteDC(dead);
    gui::Control* const controls[] = {&form->Encode, &form->Help,     &form->Group, &form->Edit,
                                      &form->Check,  &form->Envelope, &form->Logo};
    // Has to exist before the first failing paint, so that a box opened during the loop is
    // noticed.
    MessageBoxWatcher boxes;
    for (gui::Control* control : controls)
    {
        SendMessageA(control->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dead), PRF_CLIENT);
        // PRF_NONCLIENT adds the frame, so the frame code meets the dead context as well as the
        // client painting above.
        SendMessageA(control->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dead), PRF_NONCLIENT | PRF_CLIENT);
        // Asks for an ordinary repaint, frame included, at once instead of when messages are next
        // processed, so its boxes would fall within the watched stretch too.
        RedrawWindow(control->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().size() << " boxes, the first: \""
                                       << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text) << "\"";
    auto envelope = Render(form->Envelope);
    EXPECT_EQ(envelope->At(0, 0), RGB(0, 0, 0)) << "the envelope's outline after the failed paints";
    auto encode = Render(form->Encode);
    // No mouse message is sent in this test, so the paler green is expected here, not the full
    // one.
    EXPECT_GT(encode->Count(Paler(RGB(0, 255, 0), 30)), 10) << "the encode glyph after the failed paints";
}

} // namespace
