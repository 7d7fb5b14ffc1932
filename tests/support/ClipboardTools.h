// Clipboard helpers for tests: a holder on a second thread, and raw reads and writes that show
// exactly the bytes the clipboard holds.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarnwerk::test
{

// Opens the clipboard from a second thread with its own message-only window and keeps it open
// until destroyed, so OpenClipboard on any other thread fails (ERROR_ACCESS_DENIED), as when
// another program holds it.
class ClipboardHolder
{
public:
    ClipboardHolder()
        : opened_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        thread_ = std::thread([this] {
            HWND window = CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          GetModuleHandleA(nullptr), nullptr);
            holding_ = window != nullptr && OpenClipboard(window) != FALSE;
            SetEvent(opened_);
            WaitForSingleObject(release_, INFINITE);
            if (holding_)
                CloseClipboard();
            if (window != nullptr)
                DestroyWindow(window);
        });
        WaitForSingleObject(opened_, INFINITE);
    }
    ~ClipboardHolder()
    {
        SetEvent(release_);
        thread_.join();
        CloseHandle(opened_);
        CloseHandle(release_);
    }
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

    // True when the second thread has the clipboard open.
    bool Holding() const { return holding_; }

private:
    HANDLE opened_;
    HANDLE release_;
    bool holding_ = false;
    std::thread thread_;
};

// True when another thread can open the clipboard now (it opens and closes it at once). A thread
// that has the clipboard open could open it again itself, so the check runs on a thread of its own.
inline bool ClipboardFreeForOthers()
{
    bool opened = false;
    std::thread([&opened] {
        opened = OpenClipboard(nullptr) != FALSE;
        if (opened)
            CloseClipboard();
    }).join();
    return opened;
}

// What the clipboard holds in one format: every byte of its memory block, terminator included.
struct ClipboardBytes
{
    bool present = false;
    std::string bytes; // GlobalSize bytes of the block
};

inline ClipboardBytes ReadClipboardBytes(UINT format = CF_TEXT)
{
    ClipboardBytes result;
    if (!OpenClipboard(nullptr))
        return result;
    if (HANDLE data = GetClipboardData(format))
    {
        if (const void* bytes = GlobalLock(data))
        {
            result.present = true;
            result.bytes.assign(static_cast<const char*>(bytes), GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return result;
}

// Empties the clipboard and puts exactly `bytes` (no terminator added) on it in `format`.
inline bool WriteClipboardBytes(std::string_view bytes, UINT format = CF_TEXT)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    if (memory == nullptr)
        return false;
    if (void* target = GlobalLock(memory))
    {
        std::memcpy(target, bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    if (!OpenClipboard(nullptr))
    {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool set = SetClipboardData(format, memory) != nullptr;
    if (!set)
        GlobalFree(memory);
    CloseClipboard();
    return set;
}

// The formats on the clipboard, in the order the clipboard lists them (synthesised ones included).
inline std::vector<UINT> ClipboardFormats()
{
    std::vector<UINT> formats;
    if (!OpenClipboard(nullptr))
        return formats;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format))
        formats.push_back(format);
    CloseClipboard();
    return formats;
}

} // namespace tarnwerk::test
