/*
 * Loads a bitmap once into plain colour values and derives each look from them at paint time.
 * Until Load has filled the pixels, Draw returns at once. Draw builds a temporary section with
 * alpha 0 for pixels of the key colour and 255 for the rest, then blends it onto the target, so
 * the stored pixels never change.
 */
#include "gui/Glyph.h"

namespace gui
{

Status Glyph::Load(int resourceId)
{
    Bitmap bitmap(static_cast<HBITMAP>(
        LoadImageA(Instance(), MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap)
        return LastError("LoadImage", "bitmap " + std::to_string(resourceId));
    BITMAP info{};
    if (!GetObjectA(bitmap.Get(), sizeof info, &info))
        return LastError("GetObject", "bitmap " + std::to_string(resourceId));
    width_ = info.bmWidth;
    height_ = info.bmHeight;

    // Whatever its depth (8, 24 or 32 bits), read it as 32-bit top-down rows.
    BITMAPINFO request = TopDownHeader(width_, height_);
    std::vector<std::uint32_t> bgr(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    ClientDC screen(nullptr);
    // GetDIBits returns the number of rows it copied, so anything but the full height counts as a
    // failure.
    if (GetDIBits(screen.Get(), bitmap.Get(), 0, static_cast<UINT>(height_), bgr.data(), &request, DIB_RGB_COLORS) !=
        height_)
        return LastError("GetDIBits", "bitmap " + std::to_string(resourceId));
    pixels_.resize(bgr.size());
    for (size_t i = 0; i < bgr.size(); ++i)
        pixels_[i] = bgr[i] & 0x00FFFFFF; // a 32-bit bitmap without alpha: the fourth byte means nothing
    transparent_ = PixelAt(0, height_ - 1);
    return {};
}

COLORREF Glyph::PixelAt(int x, int y) const
{
    return DibColour(pixels_.at(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)));
}

void Glyph::Draw(HDC dc, int x, int y, int paler, bool grayed) const
{
    if (Empty())
        return;
    std::uint32_t* out = nullptr;
    const Bitmap section = CreateTopDownSection(dc, width_, height_, out);
    if (!section)
        return; // paint code draws what it can

    // COLORREF keeps red in the low byte while the stored pixels keep blue there: 0x008000FF gives
    // the key 0x00FF0080.
    const std::uint32_t key =
        ((GetRValue(transparent_) << 16) | (GetGValue(transparent_) << 8) | GetBValue(transparent_));
    for (size_t i = 0; i < pixels_.size(); ++i)
    {
        const std::uint32_t p = pixels_[i];
        if (p == key)
        {
            out[i] = 0; // premultiplied: fully transparent
            continue;
        }
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 100, so white stays 255 and black stays 0.
        if (grayed)
            r = g = b = (r * 30 + g * 59 + b * 11) / 100;
        // Moves each channel by `paler` percent of its distance to white: 100 at 40 percent gives
        // 100 + 155 * 40 / 100 = 162.
        r += (255 - r) * paler / 100;
        g += (255 - g) * paler / 100;
        b += (255 - b) * paler / 100;
        out[i] = 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                 static_cast<std::uint32_t>(b);
    }
    GdiFlush();
    MemoryDC memory(dc);
    SelectScope select(memory.Get(), section.Get());
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, x, y, width_, height_, memory.Get(), 0, 0, width_, height_, blend);
}

} // namespace gui
