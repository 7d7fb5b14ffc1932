// The push button. With the flat look it is owner-drawn (BS_OWNERDRAW; WM_DRAWITEM comes back from
// the parent): a flat face with a thin rounded frame, lighter and tinted with the highlight
// colour under the mouse or with the focus, a pressed look, the focus rectangle and the
// accelerator underline. Enter presses the button that has the focus; there is no default button.
#pragma once

#include "gui/Component.h"

namespace gui
{

class PushButton : public Control
{
public:
    Kind GetKind() const override { return Kind::PushButton; }

    // A click from the program: runs the click event, exactly as a press would.
    void Click();
    Status SetCaption(const std::string& caption) override;
    void PaintContent(HDC dc, const RECT& client) override;

protected:
    Status Create(const BuildContext& context) override;
    // The button's window, drawn by the layer (BS_OWNERDRAW) or by Windows.
    Status CreateButton(const BuildContext& context, bool ownerDrawn);
    bool OnCommand(WORD code, LRESULT& result) override;
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // What is drawn inside the face: the caption (the button with glyph adds its glyph).
    virtual void PaintLabel(HDC dc, const RECT& area, bool hot, bool enabled);
    void DrawCaption(HDC dc, RECT area, UINT format, bool enabled);

    bool ownerDrawn_ = false;
};

} // namespace gui
