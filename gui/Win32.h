// Thin helpers over Win32 shared by the layer: the instance handle, failures as values, and owning
// handles for GDI objects and device contexts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

namespace gui
{

// The module whose resources and window classes the layer uses (the program itself).
HINSTANCE Instance();

// The outcome of a call that can fail: Ok, or the message of the failure. It goes back to the
// caller that can act on it; where the user must be told, that caller shows it in the error box
// (Application::ShowError). The layer is built without exceptions, so nothing unwinds.
class [[nodiscard]] Status
{
public:
    Status() = default;
    static Status Failure(std::string message)
    {
        Status status;
        status.failed_ = true;
        status.message_ = std::move(message);
        return status;
    }
    bool Ok() const { return !failed_; }
    const std::string& Message() const { return message_; }

private:
    bool failed_ = false;
    std::string message_;
};

// The failure of the Win32 call `call` on `subject`: "<call>(<subject>) failed (error <GetLastError()>)".
// The text is made only when something failed, so checking costs nothing on the way that works.
Status LastError(const char* call, const std::string& subject = {});

// Ends the program at once with `message`, for what cannot go on: a definition row that cannot be
// built (a fault of the program, which its tests meet first) and the C++ library's failure paths.
// The message goes to the standard error where the process has one (a console, a test), else into
// a box with the stop icon.
// The text form allocates nothing, so it also serves a machine out of memory.
[[noreturn]] void EndProgram(const char* message);
[[noreturn]] inline void EndProgram(const std::string& message)
{
    EndProgram(message.c_str());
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
// A DIB section of that layout; `bits` receives its pixels. Null (and `bits` null) when it fails.
Bitmap CreateTopDownSection(HDC dc, int width, int height, std::uint32_t*& bits);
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

// The device contexts below hold a null DC when Windows gives none; drawing into it does nothing,
// which is what paint code wants (it draws what it can), and code that must know asks the object.

// GetDC/ReleaseDC (null window: the screen).
class ClientDC
{
public:
    explicit ClientDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    ~ClientDC()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// GetWindowDC/ReleaseDC: the whole window, frame included.
class WindowDC
{
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC()
    {
        if (dc_)
            ReleaseDC(window_, dc_);
    }
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// CreateCompatibleDC/DeleteDC.
class MemoryDC
{
public:
    explicit MemoryDC(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {}
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    ~MemoryDC()
    {
        if (dc_)
            DeleteDC(dc_);
    }
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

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
