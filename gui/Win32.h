// Thin helpers over Win32 shared by the layer: the instance handle, failure checks at the edge,
// and owning handles for GDI objects and device contexts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

namespace gui
{

// The module whose resources and window classes the layer uses (the program itself).
HINSTANCE Instance();

// Throws std::runtime_error("<what> failed (error <GetLastError()>)").
[[noreturn]] void ThrowLastError(const std::string& what);

// Throws through ThrowLastError when `ok` is false.
inline void Check(bool ok, const std::string& what)
{
    if (!ok)
        ThrowLastError(what);
}

// Owns one GDI object (font, brush, pen, bitmap, region); deleted with DeleteObject.
template <class H>
class GdiObject
{
public:
    GdiObject() = default;
    explicit GdiObject(H handle) : handle_(handle) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept
    {
        if (this != &other)
            Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~GdiObject() { Reset(); }

    H Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset(H handle = nullptr)
    {
        if (handle_)
            DeleteObject(handle_);
        handle_ = handle;
    }

private:
    H handle_ = nullptr;
};

using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;
using Region = GdiObject<HRGN>;

// 32-bit DIBs as the layer uses them: top-down rows, one std::uint32_t per pixel, 0x00RRGGBB
// (bytes B, G, R and alpha or nothing).
BITMAPINFO TopDownHeader(int width, int height);
// A DIB section of that layout; `bits` receives its pixels. `what` names it in the error.
Bitmap CreateTopDownSection(HDC dc, int width, int height, std::uint32_t*& bits, const std::string& what);
inline COLORREF DibColour(std::uint32_t pixel)
{
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// Selects an object into a DC for the lifetime of the scope.
class SelectScope
{
public:
    SelectScope(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;
    ~SelectScope()
    {
        if (old_)
            SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// GetDC/ReleaseDC (null window: the screen).
class ClientDC
{
public:
    explicit ClientDC(HWND window) : window_(window), dc_(GetDC(window))
    {
        Check(dc_ != nullptr, "GetDC");
    }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    ~ClientDC() { ReleaseDC(window_, dc_); }
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// GetWindowDC/ReleaseDC: the whole window, frame included.
class WindowDC
{
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetWindowDC(window))
    {
        Check(dc_ != nullptr, "GetWindowDC");
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() { ReleaseDC(window_, dc_); }
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// CreateCompatibleDC/DeleteDC.
class MemoryDC
{
public:
    explicit MemoryDC(HDC compatible) : dc_(CreateCompatibleDC(compatible))
    {
        Check(dc_ != nullptr, "CreateCompatibleDC");
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    ~MemoryDC() { DeleteDC(dc_); }
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// BeginPaint/EndPaint.
class PaintDC
{
public:
    explicit PaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &ps_)) {}
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    ~PaintDC() { EndPaint(window_, &ps_); }
    HDC Get() const { return dc_; }
    const PAINTSTRUCT& Info() const { return ps_; }

private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// Window text through the ANSI calls (the program's text is single bytes in the ANSI code page).
std::string WindowText(HWND window);
std::string ClassName(HWND window);

} // namespace gui
