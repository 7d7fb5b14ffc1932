#include "gui/HtmlHelp.h"

#include <vector>

namespace gui
{

namespace
{

using HtmlHelpProc = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
using HtmlHelpWideProc = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// The units' own state: the loaded control and its entry point.
struct Viewer
{
    HMODULE module = nullptr;
    HtmlHelpProc entry = nullptr;
    HtmlHelpWideProc wideEntry = nullptr; // null when the control lacks it
    std::string path;
};

Viewer& TheViewer()
{
    static Viewer viewer;
    return viewer;
}

// Default value of root\subKey as a string; REG_EXPAND_SZ is expanded. Empty when the key or the
// value is missing or not a string.
std::string ReadRegisteredPath(HKEY root, const char* subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
    std::vector<char> buffer;
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA)
    {
        buffer.assign(size + 1, '\0'); // the stored value need not end in a zero
        DWORD got = size;
        status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (status == ERROR_SUCCESS)
        {
            buffer[got] = '\0';
            break;
        }
        if (status != ERROR_MORE_DATA)
            break;
        size = got;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    std::string value(buffer.data());
    if (type == REG_SZ || value.empty())
        return value;
    DWORD needed = ExpandEnvironmentStringsA(value.c_str(), nullptr, 0);
    if (needed == 0)
        return {};
    std::string expanded(needed, '\0');
    needed = ExpandEnvironmentStringsA(value.c_str(), expanded.data(), needed);
    if (needed == 0 || needed > expanded.size())
        return {};
    expanded.resize(needed - 1);
    return expanded;
}

// "C:\..." or "\\server\share\...": a path that names one file whatever the current directory is.
bool IsAbsolutePath(const std::string& path)
{
    auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':' && slash(path[2]))
        return true;
    return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

bool IsExistingFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

namespace HtmlHelpUnits
{

bool Load(HKEY root, const char* subKey)
{
    Release();
    std::string path = ReadRegisteredPath(root, subKey);
    // A bare name or relative path would be looked up along the search path, current directory
    // included; only the registered file itself is acceptable.
    if (!IsAbsolutePath(path) || !IsExistingFile(path))
        return false;
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        return false;
    auto entry = reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpA")));
    if (entry == nullptr)
    {
        FreeLibrary(module);
        return false;
    }
    Viewer& viewer = TheViewer();
    viewer.module = module;
    viewer.entry = entry;
    viewer.wideEntry = reinterpret_cast<HtmlHelpWideProc>(reinterpret_cast<void*>(GetProcAddress(module, "HtmlHelpW")));
    viewer.path = std::move(path);
    return true;
}

void Release()
{
    Viewer& viewer = TheViewer();
    if (viewer.module != nullptr)
        FreeLibrary(viewer.module);
    viewer = Viewer{};
}

bool Loaded()
{
    return TheViewer().entry != nullptr;
}

const std::string& ViewerPath()
{
    return TheViewer().path;
}

HWND HtmlHelpA(HWND caller, const char* file, UINT command, DWORD_PTR data)
{
    const Viewer& viewer = TheViewer();
    return viewer.entry != nullptr ? viewer.entry(caller, file, command, data) : nullptr;
}

HWND HtmlHelpW(HWND caller, const wchar_t* file, UINT command, DWORD_PTR data)
{
    const Viewer& viewer = TheViewer();
    if (viewer.entry == nullptr)
        return nullptr;
    if (viewer.wideEntry != nullptr)
        return viewer.wideEntry(caller, file, command, data);
    if (file == nullptr)
        return viewer.entry(caller, nullptr, command, data);
    // A best-fit or default character would name another file, or none.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, file, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return nullptr;
    std::string ansi(static_cast<size_t>(size), '\0');
    BOOL lossy = FALSE;
    const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, file, -1, ansi.data(), size, nullptr, &lossy);
    if (written != size || lossy)
        return nullptr;
    return viewer.entry(caller, ansi.c_str(), command, data);
}

std::wstring FileBesideProgram(const wchar_t* name)
{
    // GetModuleFileNameW cuts a path that does not fit and then returns the buffer's size.
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) // the longest path Windows has
            return {};
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    path.resize(slash + 1);
    path += name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};
    return path;
}

} // namespace HtmlHelpUnits

THookHelpSystem::THookHelpSystem(const std::string&, const std::string&, int hostType, HelpSystemHost& host)
    : hostType_(hostType), host_(host),
      previous_(host.SetHelpSystem(this)) // last: every other member is ready when the host sees us
{
}

THookHelpSystem::~THookHelpSystem()
{
    if (hostType_ == 0 && HtmlHelpUnits::Loaded())
        HtmlHelpUnits::HtmlHelpA(nullptr, nullptr, HtmlHelpUnits::kCloseAll, 0);
    host_.SetHelpSystem(previous_);
}

} // namespace gui
