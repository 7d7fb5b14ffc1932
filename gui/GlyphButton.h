// The button with glyph: a bitmap left of the caption, both centred together. Always drawn by the
// layer (a standard 3-D face until the flat look takes it). With the flat look the glyph is drawn
// DimLevel percent paler except while the mouse is over the button (on displays of 16 or more bits
// per pixel); a disabled button shows its glyph in grey.
#pragma once

#include "gui/Glyph.h"
#include "gui/PushButton.h"

namespace gui
{

class GlyphButton : public PushButton
{
public:
    Kind GetKind() const override { return Kind::GlyphButton; }

protected:
    Status Create(const BuildContext& context) override;
    void PaintLabel(HDC dc, const RECT& area, bool hot, bool enabled) override;

private:
    Glyph glyph_;
};

} // namespace gui
