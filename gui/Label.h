// The label: a static text that takes the size of its text in its font (unless FixedSize), drawn
// on its colour (the parent's background). With a click event or a hint it answers the mouse
// (SS_NOTIFY); HandCursor shows the hand pointer over it.
#pragma once

#include "gui/Component.h"

namespace gui
{

class Label : public Control
{
public:
    Kind GetKind() const override { return Kind::Label; }
    Status SetCaption(const std::string& caption) override;

protected:
    Status Create(const BuildContext& context) override;
    bool OnCommand(WORD code, LRESULT& result) override;
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The size of `caption` drawn in `font` as the label draws it (a caption ends at its first
    // zero byte, as the window's text does).
    static SIZE TextSize(HFONT font, Flags flags, const char* caption);
};

} // namespace gui
