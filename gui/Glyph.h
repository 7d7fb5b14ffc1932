// A button glyph: a bitmap resource whose bottom-left pixel gives the transparent colour. Pixels
// of exactly that colour are left out when it is drawn; the paler (dimmed) and the grey (disabled)
// looks are derived from the one image.
#pragma once

#include "gui/Win32.h"

#include <cstdint>
#include <vector>

namespace gui
{

class Glyph
{
public:
    Glyph() = default;
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    Status Load(int resourceId);
    bool Empty() const { return pixels_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The colour of a pixel of the image as loaded (row 0 at the top).
    COLORREF PixelAt(int x, int y) const;

    // Draws the glyph with its upper left corner at (x, y). `paler`: percent towards white;
    // `grayed`: grey levels (the disabled look).
    void Draw(HDC dc, int x, int y, int paler, bool grayed) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_; // 0x00RRGGBB, top-down
    COLORREF transparent_ = 0;
};

} // namespace gui
