/*
 * Runs image bytes through a chain of WIC objects: stream, decoder, first frame, then a converter
 * that delivers one fixed pixel layout whatever the image stored. Each step builds on objects made
 * before it, so the first failing HRESULT ends the call and is reported with the name of its step.
 * LoadGifResource finds the bytes in the program's module and hands them to DecodeGif. The COM
 * objects are released in reverse order of creation on every return.
 */
#include "gui/Gif.h"

#include "gui/Application.h"
#include "gui/Win32.h"

#include <wincodec.h>

#include <string>
#include <utility>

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
    // A copy would hold the same pointer without an AddRef, and both destructors would then
    // release it.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (p_)
            p_->Release();
    }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    // For calls that store a new interface here. The pointer must still be null, since an old one
    // would be overwritten without a Release.
    T** Out() { return &p_; }

private:
    T* p_ = nullptr;
};

Status Failed(HRESULT hr, const char* what)
{
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    return Status::Failure(std::string(what) + " failed (" + code + ")");
}
} // namespace

Status DecodeGif(const void* data, std::size_t size, Pixels& pixels)
{
    App().InitializeCom();
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.Out()));
    if (FAILED(hr))
        return Failed(hr, "CoCreateInstance(WICImagingFactory)");
    ComPtr<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.Out())))
        return Failed(hr, "IWICImagingFactory::CreateStream");
    // The stream reads the caller's memory in place instead of copying it, so `data` must stay
    // valid until this function returns.
    if (FAILED(hr =
                   stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
        return Failed(hr, "IWICStream::InitializeFromMemory");
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                     decoder.Out())))
        return Failed(hr, "IWICImagingFactory::CreateDecoderFromStream");
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, frame.Out())))
        return Failed(hr, "IWICBitmapDecoder::GetFrame");
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(converter.Out())))
        return Failed(hr, "IWICImagingFactory::CreateFormatConverter");
    if (FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom)))
        return Failed(hr, "IWICFormatConverter::Initialize");
    UINT width = 0, height = 0;
    if (FAILED(hr = converter->GetSize(&width, &height)))
        return Failed(hr, "IWICFormatConverter::GetSize");

    std::vector<std::uint32_t> bgra(static_cast<size_t>(width) * height);
    // Rows of width * 4 bytes have no padding, and the bytes B, G, R, A of a pixel read as one
    // little-endian number: 10 20 30 FF becomes 0xFF302010.
    if (FAILED(hr =
                   converter->CopyPixels(nullptr, width * 4, width * height * 4, reinterpret_cast<BYTE*>(bgra.data()))))
        return Failed(hr, "IWICFormatConverter::CopyPixels");
    // The caller's pixels are first touched here, after the last step that can return a failure.
    pixels.width = static_cast<int>(width);
    pixels.height = static_cast<int>(height);
    pixels.bgra = std::move(bgra);
    pixels.hasTransparency = false;
    // Only alpha 0 counts: 0x00FFFFFF sets the flag, 0x80FFFFFF does not.
    for (std::uint32_t p : pixels.bgra)
        if ((p >> 24) == 0)
            pixels.hasTransparency = true;
    return {};
}

Status LoadGifResource(int resourceId, Pixels& pixels, const char* type)
{
    const std::string subject = std::to_string(resourceId) + ", " + type;
    HRSRC found = FindResourceA(Instance(), MAKEINTRESOURCEA(resourceId), type);
    if (!found)
        return LastError("FindResource", subject);
    HGLOBAL loaded = LoadResource(Instance(), found);
    if (!loaded)
        return LastError("LoadResource", subject);
    const void* data = LockResource(loaded);
    if (!data)
        return LastError("LockResource", subject);
    return DecodeGif(data, SizeofResource(Instance(), found), pixels);
}

} // namespace gui
