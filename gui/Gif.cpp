#include "gui/Gif.h"

#include "gui/Application.h"
#include "gui/Win32.h"

#include <wincodec.h>

#include <stdexcept>
#include <string>

namespace gui
{

namespace
{
// Owns one COM interface pointer.
template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (p_)
            p_->Release();
    }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T** Out() { return &p_; }

private:
    T* p_ = nullptr;
};

void CheckHr(HRESULT hr, const char* what)
{
    if (FAILED(hr))
    {
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
        throw std::runtime_error(std::string(what) + " failed (" + code + ")");
    }
}
} // namespace

Pixels DecodeGif(const void* data, std::size_t size)
{
    App().InitializeCom();
    ComPtr<IWICImagingFactory> factory;
    CheckHr(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             reinterpret_cast<void**>(factory.Out())),
            "CoCreateInstance(WICImagingFactory)");
    ComPtr<IWICStream> stream;
    CheckHr(factory->CreateStream(stream.Out()), "IWICImagingFactory::CreateStream");
    CheckHr(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size)),
            "IWICStream::InitializeFromMemory");
    ComPtr<IWICBitmapDecoder> decoder;
    CheckHr(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.Out()),
            "IWICImagingFactory::CreateDecoderFromStream");
    ComPtr<IWICBitmapFrameDecode> frame;
    CheckHr(decoder->GetFrame(0, frame.Out()), "IWICBitmapDecoder::GetFrame");
    ComPtr<IWICFormatConverter> converter;
    CheckHr(factory->CreateFormatConverter(converter.Out()), "IWICImagingFactory::CreateFormatConverter");
    CheckHr(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                  WICBitmapPaletteTypeCustom),
            "IWICFormatConverter::Initialize");
    UINT width = 0, height = 0;
    CheckHr(converter->GetSize(&width, &height), "IWICFormatConverter::GetSize");

    Pixels pixels;
    pixels.width = static_cast<int>(width);
    pixels.height = static_cast<int>(height);
    pixels.bgra.resize(static_cast<size_t>(width) * height);
    CheckHr(converter->CopyPixels(nullptr, width * 4, width * height * 4, reinterpret_cast<BYTE*>(pixels.bgra.data())),
            "IWICFormatConverter::CopyPixels");
    for (std::uint32_t p : pixels.bgra)
        if ((p >> 24) == 0)
            pixels.hasTransparency = true;
    return pixels;
}

Pixels LoadGifResource(int resourceId, const char* type)
{
    HRSRC found = FindResourceA(Instance(), MAKEINTRESOURCEA(resourceId), type);
    Check(found != nullptr, "FindResource(" + std::to_string(resourceId) + ", " + type + ")");
    HGLOBAL loaded = LoadResource(Instance(), found);
    Check(loaded != nullptr, "LoadResource(" + std::to_string(resourceId) + ")");
    const void* data = LockResource(loaded);
    Check(data != nullptr, "LockResource(" + std::to_string(resourceId) + ")");
    return DecodeGif(data, SizeofResource(Instance(), found));
}

} // namespace gui
