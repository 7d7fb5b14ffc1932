// The single-line edit field. It shows no border of its own; the flat look gives it a thin frame
// in a one-pixel non-client margin (WM_NCCALCSIZE/WM_NCPAINT), so its place and size stay those
// of the definition. Its popup menu, when it has one, replaces the system's edit menu.
#pragma once

#include "gui/Component.h"

namespace gui
{

class EditField : public Control
{
public:
    Kind GetKind() const override { return Kind::EditField; }

    void SetPopupMenu(PopupMenu* menu) override;

    // The frame of the flat look into `dc` (window coordinates); WM_NCPAINT and WM_PRINT use it.
    void PaintFrame(HDC dc);

protected:
    Status Create(const BuildContext& context) override;
    void Prepare(const BuildContext& context) override;
    virtual DWORD EditStyle(const BuildContext& context) const;
    LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RedrawFrame();

    PopupMenu* popup_ = nullptr;
};

} // namespace gui
