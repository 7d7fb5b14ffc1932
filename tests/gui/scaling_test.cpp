// At the 96 dots per inch a form was laid out for, it keeps its places and sizes even when the
// font the system substitutes for its face has another line height than the one it was laid out
// for (other resolutions are covered by the main window's test at 120 and 144 dots per inch).
#include "gui/Application.h"
#include "gui/Form.h"
#include "gui/PushButton.h"

#include <gtest/gtest.h>

namespace
{

class LineHeightForm : public gui::Form
{
public:
    explicit LineHeightForm(int designTextHeight) : designTextHeight_(designTextHeight) { Build(Definition()); }

    gui::PushButton Button;

private:
    const gui::FormDefinition<LineHeightForm>& Definition() const
    {
        // Built anew for each form: the line height it claims to be laid out for varies by test.
        // clang-format off
        definition_ = std::make_unique<gui::FormDefinition<LineHeightForm>>(gui::FormDefinition<LineHeightForm>{
            {"LineHeightForm", "Scaling", gui::FormBorder::Dialog, 10, 10, 300, 200,
             gui::FontSpec{"MS Sans Serif", 11, FW_NORMAL, false, false, DEFAULT_CHARSET, gui::clWindowText},
             gui::clBtnFace, designTextHeight_},
            nullptr, nullptr,
            {
                {&LineHeightForm::Button, {gui::Kind::PushButton, "Button", "", {20, 30, 89, 25}, "&OK", gui::NoHint, nullptr, gui::clDefault, 0, gui::Flags::None, gui::NoResource, gui::NoLimit, nullptr}, nullptr},
            }});
        // clang-format on
        return *definition_;
    }

    int designTextHeight_;
    mutable std::unique_ptr<gui::FormDefinition<LineHeightForm>> definition_;
};

RECT ClientRectOf(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

RECT PlaceInParent(HWND child)
{
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

TEST(Scaling, AtDesignResolutionAnotherLineHeightChangesNothing)
{
    const int dpi = GetDeviceCaps(gui::ClientDC(nullptr).Get(), LOGPIXELSY);
    if (dpi != 96)
        GTEST_SKIP() << "the screen has " << dpi << " dots per inch";

    // 13 is what the font really gives at 96 dots per inch; 20 and 9 pretend the layout was made
    // with a font of another line height, as when the system substitutes another face.
    for (int designTextHeight : {13, 20, 9})
    {
        SCOPED_TRACE(designTextHeight);
        auto form = gui::MakeForm<LineHeightForm>(designTextHeight);
        const RECT client = ClientRectOf(form->Handle());
        EXPECT_EQ(client.right - client.left, 300);
        EXPECT_EQ(client.bottom - client.top, 200);
        const RECT button = PlaceInParent(form->Button.Handle());
        EXPECT_EQ(button.left, 20);
        EXPECT_EQ(button.top, 30);
        EXPECT_EQ(button.right - button.left, 89);
        EXPECT_EQ(button.bottom - button.top, 25);
        EXPECT_EQ(form->Scale(100), 100);
    }
}

} // namespace
