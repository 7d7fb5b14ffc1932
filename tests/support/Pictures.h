// The program's pictures as the tests read them, for every test that compares pixels: a bitmap
// resource through LoadImage and GetDIBits, a GIF resource through the Windows Imaging Component,
// both as 32-bit pixels 0xAARRGGBB (alpha 0: transparent), rows top down. It shares no code with
// the layer's own loading, so a test that compares the two catches a fault of either.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwerk::test
{

struct PictureData
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    bool Empty() const { return argb.empty(); }
    std::uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
    bool Transparent(int x, int y) const { return (At(x, y) >> 24) == 0; }
    COLORREF Colour(int x, int y) const
    {
        const std::uint32_t p = At(x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

// The bytes of a resource of this program (empty when there is none).
inline std::string ResourceBytes(int id, const char* type)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), type);
    if (!found)
        return {};
    const void* data = LockResource(LoadResource(self, found));
    return data ? std::string(static_cast<const char*>(data), SizeofResource(self, found)) : std::string();
}

// Decodes the first frame of an image with WIC; empty when it does not decode.
inline PictureData DecodeWithWic(const std::string& bytes)
{
    PictureData out;
    // Balanced here, whatever the caller's thread has done with COM before.
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0, height = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                               static_cast<DWORD>(bytes.size()))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&width, &height)))
    {
        out.argb.resize(static_cast<size_t>(width) * height);
        if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                            reinterpret_cast<BYTE*>(out.argb.data()))))
        {
            out.width = static_cast<int>(width);
            out.height = static_cast<int>(height);
        }
        else
        {
            out.argb.clear();
        }
    }
    for (IUnknown* p :
         {static_cast<IUnknown*>(converter), static_cast<IUnknown*>(frame), static_cast<IUnknown*>(decoder),
          static_cast<IUnknown*>(stream), static_cast<IUnknown*>(factory)})
        if (p)
            p->Release();
    if (com)
        CoUninitialize();
    return out;
}

// A bitmap resource, whatever its depth, read back as 32-bit rows; every pixel opaque.
inline PictureData ReadBitmap(int id)
{
    PictureData out;
    auto bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return out;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    BITMAPINFO request{};
    request.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB};
    std::vector<std::uint32_t> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    if (rows != info.bmHeight)
        return out;
    for (std::uint32_t& p : pixels)
        p |= 0xFF000000u; // the fourth byte of a bitmap without alpha means nothing
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    out.argb = std::move(pixels);
    return out;
}

// A picture resource of the program: a bitmap where one is stored under the id, else a GIF
// (type "GIF"). Empty when neither is there or it does not decode.
inline PictureData ReadPicture(int id)
{
    if (FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), RT_BITMAP))
        return ReadBitmap(id);
    return DecodeWithWic(ResourceBytes(id, "GIF"));
}

} // namespace tarnwerk::test
