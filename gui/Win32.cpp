#include "gui/Win32.h"

namespace gui
{

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

Status LastError(const char* call, const std::string& subject)
{
    const DWORD error = GetLastError();
    return Status::Failure(std::string(call) + "(" + subject + ") failed (error " + std::to_string(error) + ")");
}

void EndProgram(const char* message)
{
    OutputDebugStringA(message);
    // A window program started from the desktop has no standard error; a console or a test does.
    // Written straight to the handle: no C library stream stands between (nor its formatter).
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN)
    {
        DWORD written = 0;
        for (const char* part : {"Tarnwerk: ", message, "\n"})
            WriteFile(error, part, lstrlenA(part), &written, nullptr);
    }
    else
    {
        MessageBoxA(nullptr, message, "Tarnwerk", MB_ICONSTOP | MB_OK | MB_TASKMODAL);
    }
    ExitProcess(3);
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

Bitmap CreateTopDownSection(HDC dc, int width, int height, std::uint32_t*& bits)
{
    const BITMAPINFO info = TopDownHeader(width, height);
    void* pixels = nullptr;
    Bitmap section(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!pixels)
        section.Reset();
    bits = static_cast<std::uint32_t*>(section ? pixels : nullptr);
    return section;
}

std::string WindowText(HWND window)
{
    // One WM_GETTEXT into room for most texts first: each message to a subclassed control passes
    // the subclass chain, and an ANSI WM_GETTEXTLENGTH to a Unicode control is answered with a
    // WM_GETTEXT of its own, so asking the length first costs three passes where one does. Only a
    // text that fills the room is asked for its length.
    constexpr int kRoom = 1024;
    std::string text(kRoom, '\0');
    int copied = GetWindowTextA(window, text.data(), kRoom);
    if (copied >= kRoom - 1)
    {
        const int length = GetWindowTextLengthA(window);
        text.assign(static_cast<size_t>(length) + 1, '\0');
        copied = GetWindowTextA(window, text.data(), length + 1);
    }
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
