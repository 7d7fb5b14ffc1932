/*
 * Measures a font's line height and creates each distinct font once, so equal requests share one
 * handle that the cache owns.
 */
#include "gui/Font.h"

#include <tuple>

namespace gui
{

int TextHeight(HFONT font)
{
    ClientDC screen(nullptr);
    SelectScope select(screen.Get(), font);
    SIZE size{};
    if (!GetTextExtentPoint32A(screen.Get(), "0", 1, &size))
        return 0;
    return size.cy;
}

HFONT FontCache::Get(const FontSpec& spec, int pixelHeight)
{
    // Colour stays out of the key because a GDI font has none: specs differing only in colour
    // share a handle.
    auto key =
        std::make_tuple(std::string(spec.face), pixelHeight, spec.weight, spec.italic, spec.underline, spec.charset);
    auto found = fonts_.find(key);
    if (found != fonts_.end())
        return found->second.Get();

    LOGFONTA logFont{};
    logFont.lfHeight = -pixelHeight;
    logFont.lfWeight = spec.weight;
    logFont.lfItalic = spec.italic;
    logFont.lfUnderline = spec.underline;
    logFont.lfCharSet = spec.charset;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = DEFAULT_PITCH;
    lstrcpynA(logFont.lfFaceName, spec.face, LF_FACESIZE);
    Font font(CreateFontIndirectA(&logFont));
    // A failure is not stored, so the next request tries again.
    if (!font)
        return nullptr;
    // Read before the move hands ownership to the map.
    HFONT handle = font.Get();
    fonts_.emplace(std::move(key), std::move(font));
    return handle;
}

} // namespace gui
