// The text area: a multi-line edit that wraps at its width and never scrolls sideways, with a
// vertical scroll bar only when asked for. Enter inserts a line break; Tab moves on to the next
// control (the dialog keyboard keeps Tab, Esc and the rest, only Enter goes to the control).
#pragma once

#include "gui/EditField.h"

namespace gui
{

class TextArea : public EditField
{
public:
    Kind GetKind() const override { return Kind::TextArea; }

protected:
    DWORD EditStyle(const BuildContext& context) const override;
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace gui
