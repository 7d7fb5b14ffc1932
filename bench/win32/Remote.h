// Helpers of the Windows measurements: start a program, find its window and controls from outside,
// read its memory counters. Everything goes through the documented cross-process calls.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench
{

inline double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// A started program; ended (if still running) when the object goes.
class Child
{
public:
    explicit Child(const std::string& exe)
    {
        std::string commandLine = "\"" + exe + "\"";
        std::string directory =
            exe.substr(0, exe.find_last_of("\\/") == std::string::npos ? 0 : exe.find_last_of("\\/"));
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  directory.empty() ? nullptr : directory.c_str(), &startup, &info_);
    }
    ~Child() { End(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return started_ != FALSE; }
    DWORD Pid() const { return info_.dwProcessId; }
    HANDLE Process() const { return info_.hProcess; }
    bool Running() const { return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

    void End()
    {
        if (!started_)
            return;
        if (Running())
            TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, 10000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
        started_ = FALSE;
    }

private:
    PROCESS_INFORMATION info_ = {};
    BOOL started_ = FALSE;
};

struct WindowSearch
{
    DWORD pid;
    const char* title;     // prefix of the caption, or null for any
    const char* className; // null: a visible window with an area; else any window of this class
    HWND found;
};

inline BOOL CALLBACK MatchTop(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (search->pid && pid != search->pid)
        return TRUE;
    if (search->className)
    {
        char name[128] = {};
        GetClassNameA(hwnd, name, sizeof name);
        if (lstrcmpiA(name, search->className) != 0)
            return TRUE;
        search->found = hwnd;
        return FALSE;
    }
    if (!IsWindowVisible(hwnd))
        return TRUE;
    RECT rect;
    GetWindowRect(hwnd, &rect);
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return TRUE; // an application's hidden owner window can be "visible" with no area
    if (search->title)
    {
        char text[256] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        if (std::strncmp(text, search->title, std::strlen(search->title)) != 0)
            return TRUE;
    }
    search->found = hwnd;
    return FALSE;
}

// The first visible top-level window of a process (any process for pid 0) with an area and the
// caption prefix, if given; with a class name, the first top-level window of that class, shown or not.
inline HWND FindTopWindow(DWORD pid, const char* title = nullptr, const char* className = nullptr)
{
    WindowSearch search{pid, title, className, nullptr};
    EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls every millisecond until the process shows a window; null after the timeout.
inline HWND WaitTopWindow(DWORD pid, DWORD timeoutMs, const char* title = nullptr)
{
    const double deadline = Now() + timeoutMs;
    for (;;)
    {
        if (HWND hwnd = FindTopWindow(pid, title))
            return hwnd;
        if (Now() > deadline)
            return nullptr;
        Sleep(1);
    }
}

struct ControlSearch
{
    POINT origin;
    int x, y;
    const char* classPart;
    HWND found;
    long area;
};

inline BOOL CALLBACK MatchControl(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<ControlSearch*>(param);
    RECT rect;
    GetWindowRect(hwnd, &rect);
    char cls[128] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    CharLowerA(cls);
    if (std::abs(rect.left - search->origin.x - search->x) > 2 || std::abs(rect.top - search->origin.y - search->y) > 2)
        return TRUE;
    if (search->classPart && !std::strstr(cls, search->classPart))
        return TRUE;
    long area = (rect.right - rect.left) * (rect.bottom - rect.top);
    if (!search->found || area < search->area)
    {
        search->found = hwnd;
        search->area = area;
    }
    return TRUE;
}

// The control whose upper left corner lies at (x, y) of the window's client area (group box offsets
// included), of a class whose lower-case name contains classPart.
inline HWND FindControl(HWND window, int x, int y, const char* classPart)
{
    ControlSearch search{{0, 0}, x, y, classPart, nullptr, 0};
    ClientToScreen(window, &search.origin);
    EnumChildWindows(window, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Memory
{
    SIZE_T peakWorkingSet = 0;
    SIZE_T workingSet = 0;
    SIZE_T privateBytes = 0;
    DWORD userObjects = 0;
    DWORD gdiObjects = 0;
    DWORD handles = 0;
};

inline Memory ReadMemory(HANDLE process)
{
    Memory memory;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
    {
        memory.peakWorkingSet = counters.PeakWorkingSetSize;
        memory.workingSet = counters.WorkingSetSize;
        memory.privateBytes = counters.PrivateUsage;
    }
    memory.userObjects = GetGuiResources(process, GR_USEROBJECTS);
    memory.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
    GetProcessHandleCount(process, &memory.handles);
    return memory;
}

struct WindowCount
{
    DWORD pid;
    int count;
};

inline BOOL CALLBACK CountChild(HWND, LPARAM param)
{
    ++reinterpret_cast<WindowCount*>(param)->count;
    return TRUE;
}

inline BOOL CALLBACK CountTop(HWND hwnd, LPARAM param)
{
    auto* count = reinterpret_cast<WindowCount*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == count->pid)
    {
        ++count->count;
        EnumChildWindows(hwnd, CountChild, param);
    }
    return TRUE;
}

// Every window the process owns, top-level and child: the USER objects that can be counted from
// outside when GetGuiResources has nothing to say.
inline int CountWindows(DWORD pid)
{
    WindowCount count{pid, 0};
    EnumWindows(CountTop, reinterpret_cast<LPARAM>(&count));
    return count.count;
}

} // namespace bench
