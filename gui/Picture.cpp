/*
 * Loads an image resource into a DIB section and paints it at its own size over the control's
 * background colour. Create picks one of two loaders; each fills the section and the size, which
 * the window then takes. Painting afterwards needs only the section, the size and the blend flag.
 */
#include "gui/Picture.h"

#include "gui/Gif.h"

namespace gui
{

Status Picture::Create(const BuildContext& context)
{
    // FindResource only probes for the type here: an id with no bitmap under it goes to LoadGif.
    const Status loaded = FindResourceA(Instance(), MAKEINTRESOURCEA(context.row.resource.Value()), RT_BITMAP)
                              ? LoadBitmapResource(context)
                              : LoadGif(context);
    if (!loaded.Ok())
        return loaded;

    // The loaders must have run by now: their width and height replace those of the definition,
    // while its position stays.
    BuildContext sized = context;
    sized.bounds.width = width_;
    sized.bounds.height = height_;
    return CreateWindowFor(sized, WindowClass{"gui.Picture", WS_VISIBLE}.Own());
}

Status Picture::LoadBitmapResource(const BuildContext& context)
{
    // A bitmap has no transparent colour of its own.
    if (Has(context.row.flags, Flags::Transparent))
        EndProgram(name_ + ": a bitmap picture cannot be drawn transparent");
    section_.Reset(static_cast<HBITMAP>(LoadImageA(Instance(), MAKEINTRESOURCEA(context.row.resource.Value()),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!section_)
        return LastError("LoadImage", name_);
    BITMAP info{};
    if (!GetObjectA(section_.Get(), sizeof info, &info))
        return LastError("GetObject", name_);
    width_ = info.bmWidth;
    height_ = info.bmHeight;
    return {};
}

Status Picture::LoadGif(const BuildContext& context)
{
    Pixels pixels;
    if (Status decoded = LoadGifResource(context.row.resource.Value(), pixels); !decoded.Ok())
        return decoded;
    width_ = pixels.width;
    height_ = pixels.height;
    blended_ = Has(context.row.flags, Flags::Transparent);

    std::uint32_t* out = nullptr;
    section_ = CreateTopDownSection(nullptr, width_, height_, out);
    if (!section_)
        return LastError("CreateDIBSection", name_);
    for (size_t i = 0; i < pixels.bgra.size(); ++i)
    {
        const std::uint32_t p = pixels.bgra[i];
        const std::uint32_t a = p >> 24;
        if (!blended_)
        {
            // Drawn opaque, a pixel gets alpha 255 whatever the decoder gave it, and its colour
            // stays as decoded.
            out[i] = p | 0xFF000000u;
            continue;
        }
        // GdiAlphaBlend wants premultiplied colours.
        const std::uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        // Half-transparent red 0x80FF0000 has a = 128 and r = 255 * 128 / 255 = 128, so 0x80800000
        // is stored.
        out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    GdiFlush();
    return {};
}

void Picture::PaintContent(HDC dc, const RECT& client)
{
    // Must come before the blend, which lets this colour show through where alpha is below 255.
    FillRect(dc, &client, ColourBrush());
    MemoryDC memory(dc);
    // Declared after the memory DC, so it is destroyed first and the bitmap is deselected before
    // the DC is deleted.
    SelectScope select(memory.Get(), section_.Get());
    if (blended_)
    {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // gdi32's own AlphaBlend: msimg32, which exports the other name, is no known DLL, and a
        // static import of it would be looked for beside the exe first.
        GdiAlphaBlend(dc, 0, 0, width_, height_, memory.Get(), 0, 0, width_, height_, blend);
    }
    else
    {
        BitBlt(dc, 0, 0, width_, height_, memory.Get(), 0, 0, SRCCOPY);
    }
}

} // namespace gui
