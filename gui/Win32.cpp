#include "gui/Win32.h"

#include <stdexcept>

namespace gui
{

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

void ThrowLastError(const std::string& what)
{
    const DWORD error = GetLastError();
    throw std::runtime_error(what + " failed (error " + std::to_string(error) + ")");
}

BITMAPINFO TopDownHeader(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

Bitmap CreateTopDownSection(HDC dc, int width, int height, std::uint32_t*& bits, const std::string& what)
{
    const BITMAPINFO info = TopDownHeader(width, height);
    void* pixels = nullptr;
    Bitmap section(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    Check(section && pixels, what);
    bits = static_cast<std::uint32_t*>(pixels);
    return section;
}

std::string WindowText(HWND window)
{
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

std::string ClassName(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

} // namespace gui
