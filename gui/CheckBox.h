// The check box: box at the left, caption to its right. With the flat look it is owner-drawn and
// keeps its tick itself (an owner-drawn button holds no check state): a flat square box with the
// check mark in the highlight colour.
#pragma once

#include "gui/Component.h"

namespace gui
{

class CheckBox : public Control
{
public:
    Kind GetKind() const override { return Kind::CheckBox; }

    bool Checked() const;
    // Sets the tick; runs no event.
    void SetChecked(bool checked);
    Status SetCaption(const std::string& caption) override;
    void PaintContent(HDC dc, const RECT& client) override;

protected:
    Status Create(const BuildContext& context) override;
    bool OnCommand(WORD code, LRESULT& result) override;
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The parts of the flat look: the square box, the tick in it, and the caption in `text` (the
    // control's height, right of the box) with the focus rectangle round it.
    void PaintBox(HDC dc, const RECT& box, bool enabled, bool pressed, bool focused);
    void PaintTick(HDC dc, const RECT& box, bool enabled);
    void PaintCaption(HDC dc, RECT text, bool enabled, bool focused);

    bool checked_ = false; // the tick while owner-drawn
};

} // namespace gui
