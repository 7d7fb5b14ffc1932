// Records the web addresses the program opens through the shell, instead of starting a browser.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#if !defined(TARNWERK_BROWSER_RECORDER) || !defined(TARNWERK_BROWSER_LOG)
#error "tarnwerk_test_support defines the recorder script and its log (Unix paths)"
#endif

namespace tarnwerk::test
{

// Under Wine, ShellExecuteA of a web address runs winebrowser, which starts the programs listed in
// HKCU\Software\Wine\WineBrowser "Browsers". While a BrowserRecorder exists that list is only the
// recorder script (Unix path baked in when the build is configured; the script cannot see the
// test's environment), which appends its arguments to a log; the earlier value comes back (or is
// removed again) when the recorder is destroyed. Creating one empties the log.
class BrowserRecorder
{
public:
    BrowserRecorder() : log_(WindowsPath(TARNWERK_BROWSER_LOG))
    {
        DeleteFileA(log_.c_str());
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\WineBrowser", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS)
        {
            key_ = nullptr;
            return;
        }
        DWORD size = 0;
        if (RegQueryValueExA(key_, "Browsers", nullptr, &previousType_, nullptr, &size) == ERROR_SUCCESS)
        {
            previous_.resize(size);
            hadPrevious_ = RegQueryValueExA(key_, "Browsers", nullptr, &previousType_,
                                            reinterpret_cast<BYTE*>(previous_.data()), &size) == ERROR_SUCCESS;
            previous_.resize(size);
        }
        const std::string script = TARNWERK_BROWSER_RECORDER;
        active_ = RegSetValueExA(key_, "Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(script.c_str()),
                                 static_cast<DWORD>(script.size() + 1)) == ERROR_SUCCESS;
    }
    ~BrowserRecorder()
    {
        if (key_ == nullptr)
            return;
        if (hadPrevious_)
            RegSetValueExA(key_, "Browsers", 0, previousType_, reinterpret_cast<const BYTE*>(previous_.data()),
                           static_cast<DWORD>(previous_.size()));
        else
            RegDeleteValueA(key_, "Browsers");
        RegCloseKey(key_);
    }
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

    // True when the recorder is the browser now. Never open a web address in a test without it.
    bool Active() const { return active_; }

    // The recorded starts, one line each (the arguments separated by blanks). The browser starts
    // asynchronously, so this waits up to `timeoutMs` until at least `atLeast` lines are there.
    std::vector<std::string> Entries(size_t atLeast = 1, DWORD timeoutMs = 5000) const
    {
        const DWORD start = GetTickCount();
        for (;;)
        {
            std::vector<std::string> lines = ReadLines();
            if (lines.size() >= atLeast || GetTickCount() - start >= timeoutMs)
                return lines;
            Sleep(20);
        }
    }

private:
    // The Windows name of a Unix path (Wine maps the Unix root to a drive, Z: by default).
    static std::string WindowsPath(const char* unixPath)
    {
        using DosName = WCHAR*(CDECL*)(const char*);
        auto dosName = reinterpret_cast<DosName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
        if (dosName != nullptr)
        {
            if (WCHAR* wide = dosName(unixPath))
            {
                char path[MAX_PATH] = {};
                WideCharToMultiByte(CP_ACP, 0, wide, -1, path, MAX_PATH, nullptr, nullptr);
                HeapFree(GetProcessHeap(), 0, wide);
                return path;
            }
        }
        std::string path = std::string("Z:") + unixPath;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }

    std::vector<std::string> ReadLines() const
    {
        std::vector<std::string> lines;
        HANDLE file = CreateFileA(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return lines;
        std::string content;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            content.append(buffer, got);
        CloseHandle(file);
        // Only complete lines: the script may be writing the last one right now.
        size_t begin = 0;
        for (size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', begin))
        {
            lines.push_back(content.substr(begin, end - begin));
            begin = end + 1;
        }
        return lines;
    }

    std::string log_;
    HKEY key_ = nullptr;
    bool hadPrevious_ = false;
    DWORD previousType_ = REG_SZ;
    std::string previous_;
    bool active_ = false;
};

} // namespace tarnwerk::test
