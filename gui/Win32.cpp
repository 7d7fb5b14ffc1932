#include "gui/Win32.h"

#include <stdexcept>
#include <vector>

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
