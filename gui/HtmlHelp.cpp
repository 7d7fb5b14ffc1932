#include "gui/HtmlHelp.h"

#include <vector>

namespace gui
{

namespace
{

using HtmlHelpProc = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

// The units' own state: the loaded control and its entry point.
struct Viewer
{
    HMODULE module = nullptr;
    HtmlHelpProc entry = nullptr;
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

} // namespace HtmlHelpUnits

THookHelpSystem::THookHelpSystem(const std::string&, const std::string&, int hostType, HelpSystemHost& host)
    : hostType_(hostType),
      host_(host),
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
