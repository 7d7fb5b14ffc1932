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
    void AutoSize();
};

} // namespace gui
