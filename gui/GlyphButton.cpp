/*
 * Lays out glyph and caption as one centred block and picks the glyph's paleness from the button's
 * state. Create makes the window before it loads the bitmap; a row without a resource leaves the
 * glyph empty, and the caption is then centred alone.
 */
#include "gui/GlyphButton.h"

#include "gui/XPMenu.h"

namespace gui
{

namespace
{
// Between glyph and caption (96 dots per inch).
constexpr int kSpacing = 4;
} // namespace

Status GlyphButton::Create(const BuildContext& context)
{
    // Always drawn by the layer: the button shows its glyph with or without the look.
    if (Status created = CreateButton(context, true); !created.Ok())
        return created;
    if (context.row.resource)
        return glyph_.Load(context.row.resource.Value());
    return {};
}

void GlyphButton::PaintLabel(HDC dc, const RECT& area, bool hot, bool enabled)
{
    const std::string caption = Caption();
    RECT text{0, 0, 0, 0};
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_CALCRECT);
    const int spacing = glyph_.Empty() || caption.empty() ? 0 : scale_(kSpacing);
    const int width = glyph_.Width() + spacing + (text.right - text.left);
    // In an area 100 wide, a glyph of 16, a gap of 4 and a text of 40 make 60, so the block starts
    // 20 from the left.
    const int left = area.left + (area.right - area.left - width) / 2;

    int paler = 0;
    if (!enabled)
        paler = look_ ? look_->Settings().GrayLevel : 0;
    else if (look_ && !hot && look_->DimsGlyphs())
        paler = look_->Settings().DimLevel;
    glyph_.Draw(dc, left, area.top + (area.bottom - area.top - glyph_.Height()) / 2, paler, !enabled);

    RECT label{left + glyph_.Width() + spacing, area.top, area.right, area.bottom};
    DrawCaption(dc, label, DT_LEFT, enabled);
}

} // namespace gui
