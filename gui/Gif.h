// GIF support: a GIF image (the first frame) decoded by the Windows Imaging Component into 32-bit
// pixels. The first decoding initialises COM on the thread (Application::InitializeCom).
#pragma once

#include "gui/Win32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gui
{

struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> bgra; // straight (not premultiplied) 0xAARRGGBB, top-down
    bool hasTransparency = false;    // some pixel has alpha 0
};

// Fails (and leaves `pixels` as they were) when the data is no image WIC can read.
Status DecodeGif(const void* data, std::size_t size, Pixels& pixels);
// A resource of the program of type `type` (the GIF pictures are stored under "GIF").
Status LoadGifResource(int resourceId, Pixels& pixels, const char* type = "GIF");

} // namespace gui
