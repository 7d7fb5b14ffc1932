// A console probe for the end-to-end tests: run under Wine in the same prefix as the program, it reads
// what another process's windows show (texts, check states, focus, active page, message boxes) and
// the clipboard, and answers one JSON line per command. It only looks; the tests press the keys.
//
// Commands, one per line on stdin (or one command as the arguments):
//   tops [pid]              visible top-level windows: hwnd, pid, class, title, rect, enabled
//   controls <hwnd>         every descendant window with class, id, parent, text, rect, state
//   focus <hwnd>            focused and active window of the thread that owns <hwnd>
//   clip                    CF_TEXT of the clipboard as hex, and the formats it holds
//   setclip <hex>           puts CF_TEXT on the clipboard (a marker, so a copy that does nothing shows)
//   icon <hwnd>             which system icon the message box <hwnd> shows, told by its pixels
//   foreground <hwnd>       brings the window to the foreground (the start of a test, as a click would)
//   terminate <pid>         ends a process (clean-up after a failed test)
//   quit
// Texts travel as JSON strings in which every byte above 0x7F or below 0x20 is a \u00XX escape, so
// the reader gets the exact bytes back (decode the string as Latin-1).
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

std::string Json(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c > 0x7E)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const char* text)
{
    std::string out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
    {
        char pair[3] = {text[i], text[i + 1], 0};
        out += static_cast<char>(std::strtoul(pair, nullptr, 16));
    }
    return out;
}

std::string Handle(HWND hwnd)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "\"0x%lx\"", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)));
    return buf;
}

HWND ParseHandle(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(text ? text : "0", nullptr, 0)));
}

std::string Rect(const RECT& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string Number(long long value)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lld", value);
    return buf;
}

// WM_GETTEXT is marshalled across processes; a timeout keeps a hung program from hanging the probe.
std::string WindowText(HWND hwnd)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        return {};
    std::vector<char> buf(length + 2);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000,
                             &copied))
        return {};
    return std::string(buf.data(), copied);
}

std::string ClassName(HWND hwnd)
{
    char buf[256] = {};
    GetClassNameA(hwnd, buf, sizeof buf);
    return buf;
}

// A block of memory in another process, for the tab control messages whose buffers are not marshalled.
class RemoteBlock
{
public:
    RemoteBlock(DWORD pid, size_t size)
        : process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)),
          address_(process_ ? VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE) : nullptr)
    {
    }
    ~RemoteBlock()
    {
        if (address_)
            VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    bool Valid() const { return address_ != nullptr; }
    char* Address() const { return static_cast<char*>(address_); }
    bool Write(size_t offset, const void* data, size_t size) const
    {
        return WriteProcessMemory(process_, Address() + offset, data, size, nullptr);
    }
    bool Read(size_t offset, void* data, size_t size) const
    {
        return ReadProcessMemory(process_, Address() + offset, data, size, nullptr);
    }

private:
    HANDLE process_;
    void* address_;
};

std::string TabInfo(HWND tab)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(tab, &pid);
    int count = static_cast<int>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    int current = static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    std::string out = ",\"cursel\":" + Number(current) + ",\"items\":[";
    RemoteBlock block(pid, sizeof(TCITEMA) + sizeof(RECT) + 512);
    for (int i = 0; i < count; ++i)
    {
        std::string text;
        RECT rect = {};
        if (block.Valid())
        {
            const size_t textAt = sizeof(TCITEMA) + sizeof(RECT);
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = block.Address() + textAt;
            item.cchTextMax = 500;
            char zero[2] = {};
            block.Write(0, &item, sizeof item);
            block.Write(textAt, zero, sizeof zero);
            SendMessageA(tab, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(block.Address()));
            char buf[512] = {};
            block.Read(textAt, buf, 500);
            text = buf;
            if (SendMessageA(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(block.Address() + sizeof(TCITEMA))))
                block.Read(sizeof(TCITEMA), &rect, sizeof rect);
            MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        }
        out += std::string(i ? "," : "") + "{\"text\":" + Json(text) + ",\"rect\":" + Rect(rect) + "}";
    }
    return out + "]";
}

std::string ControlLine(HWND hwnd)
{
    std::string cls = ClassName(hwnd);
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    RECT client = {};
    GetClientRect(hwnd, &client);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    std::string out = "{\"hwnd\":" + Handle(hwnd) + ",\"parent\":" + Handle(GetParent(hwnd)) +
                      ",\"id\":" + Number(GetDlgCtrlID(hwnd)) + ",\"class\":" + Json(cls) +
                      ",\"text\":" + Json(WindowText(hwnd)) + ",\"rect\":" + Rect(rect) +
                      ",\"client\":" + Rect(client) + ",\"visible\":" + Number(IsWindowVisible(hwnd) ? 1 : 0) +
                      ",\"enabled\":" + Number(IsWindowEnabled(hwnd) ? 1 : 0) +
                      ",\"style\":" + Number(static_cast<unsigned long>(style)) +
                      ",\"exstyle\":" + Number(static_cast<unsigned long>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    if (lstrcmpiA(cls.c_str(), "Button") == 0)
        out += ",\"check\":" + Number(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
    if (lstrcmpiA(cls.c_str(), WC_TABCONTROLA) == 0)
        out += TabInfo(hwnd);
    return out + "}";
}

struct TopQuery
{
    DWORD pid;
    std::string out;
};

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM param)
{
    auto* query = reinterpret_cast<TopQuery*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (!IsWindowVisible(hwnd) || (query->pid && pid != query->pid))
        return TRUE;
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    RECT client = {};
    GetClientRect(hwnd, &client);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::string cls = ClassName(hwnd);
    std::string line = "{\"hwnd\":" + Handle(hwnd) + ",\"pid\":" + Number(pid) + ",\"class\":" + Json(cls) +
                       ",\"title\":" + Json(WindowText(hwnd)) + ",\"rect\":" + Rect(rect) +
                       ",\"client\":" + Rect(client) + ",\"enabled\":" + Number(IsWindowEnabled(hwnd) ? 1 : 0) +
                       ",\"owner\":" + Handle(GetWindow(hwnd, GW_OWNER));
    if (cls == "#32770")
    {
        // A message box keeps its text in the static with the id 0xFFFF.
        HWND text = GetDlgItem(hwnd, 0xFFFF);
        line += ",\"message\":" + Json(text ? WindowText(text) : std::string());
    }
    query->out += (query->out.size() > 1 ? "," : "") + line + "}";
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM param)
{
    auto* out = reinterpret_cast<std::string*>(param);
    *out += (out->size() > 1 ? "," : "") + ControlLine(hwnd);
    return TRUE;
}

bool OpenClipboardRetrying()
{
    for (int i = 0; i < 50; ++i)
    {
        if (OpenClipboard(nullptr))
            return true;
        Sleep(20);
    }
    return false;
}

std::string Clip()
{
    if (!OpenClipboardRetrying())
        return "{\"error\":\"OpenClipboard failed\"}";
    std::string formats = "[";
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        formats += (formats.size() > 1 ? "," : "") + Number(f);
    formats += "]";
    std::string out = "{\"formats\":" + formats;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data)
    {
        const char* text = static_cast<const char*>(GlobalLock(data));
        SIZE_T size = GlobalSize(data);
        std::string bytes;
        if (text)
        {
            SIZE_T n = 0;
            while (n < size && text[n])
                ++n;
            bytes.assign(text, n);
            GlobalUnlock(data);
        }
        out += ",\"text\":\"" + Hex(bytes) + "\",\"size\":" + Number(static_cast<long long>(size));
    }
    else
    {
        out += ",\"text\":null";
    }
    CloseClipboard();
    return out + "}";
}

std::string SetClip(const std::string& bytes)
{
    if (!OpenClipboardRetrying())
        return "{\"error\":\"OpenClipboard failed\"}";
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
    char* dst = static_cast<char*>(GlobalLock(mem));
    std::memcpy(dst, bytes.data(), bytes.size());
    dst[bytes.size()] = 0;
    GlobalUnlock(mem);
    bool ok = SetClipboardData(CF_TEXT, mem) != nullptr;
    CloseClipboard();
    return ok ? "{\"ok\":1}" : "{\"error\":\"SetClipboardData failed\"}";
}

std::string Focus(HWND hwnd)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    if (!thread || !GetGUIThreadInfo(thread, &info))
        return "{\"error\":\"GetGUIThreadInfo failed\"}";
    return "{\"focus\":" + Handle(info.hwndFocus) + ",\"active\":" + Handle(info.hwndActive) +
           ",\"foreground\":" + Handle(GetForegroundWindow()) +
           ",\"menu\":" + Number((info.flags & GUI_INMENUMODE) ? 1 : 0) + "}";
}

BOOL CALLBACK FindIconStatic(HWND hwnd, LPARAM param)
{
    if (lstrcmpiA(ClassName(hwnd).c_str(), "Static") == 0 && (GetWindowLongA(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
    {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The pixels of a w x h area, top-down, as 0x00RRGGBB.
class Canvas
{
public:
    Canvas(int w, int h) : dc_(CreateCompatibleDC(nullptr)), w_(w), h_(h)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<DWORD*>(bits);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC Dc() const { return dc_; }
    DWORD Pixel(int i) const
    {
        GdiFlush();
        return bits_[i] & 0xFFFFFF;
    }
    void Fill(DWORD colour)
    {
        GdiFlush();
        for (int i = 0; i < w_ * h_; ++i)
            bits_[i] = colour;
    }

private:
    HDC dc_;
    int w_, h_;
    HBITMAP bitmap_ = nullptr;
    DWORD* bits_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Another process's icon handles mean nothing here, so each system icon is drawn by this process on
// the background the box shows (its corner pixel: the icons leave the corners clear) and compared
// with the screen's pixels. "icon" names the one that matches exactly, or "none".
std::string BoxIcon(HWND box)
{
    HWND icon = nullptr;
    EnumChildWindows(box, FindIconStatic, reinterpret_cast<LPARAM>(&icon));
    if (!icon || !IsWindowVisible(icon))
        return "{\"icon\":\"none\",\"why\":\"no icon static\"}";
    RECT r = {};
    GetWindowRect(icon, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return "{\"icon\":\"none\",\"why\":\"empty icon static\"}";
    Canvas shown(w, h);
    HDC screen = GetDC(nullptr);
    BitBlt(shown.Dc(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    const DWORD background = shown.Pixel(0);
    struct Candidate
    {
        const char* name;
        LPCSTR id;
    };
    const Candidate candidates[] = {
        {"information", IDI_ASTERISK}, {"warning", IDI_EXCLAMATION}, {"error", IDI_HAND}, {"question", IDI_QUESTION}};
    std::string name = "none", differing = "{";
    for (const Candidate& c : candidates)
    {
        Canvas drawn(w, h);
        drawn.Fill(background);
        DrawIconEx(drawn.Dc(), 0, 0, LoadIconA(nullptr, c.id), 0, 0, 0, nullptr, DI_NORMAL);
        int differ = 0;
        for (int i = 0; i < w * h; ++i)
            differ += drawn.Pixel(i) != shown.Pixel(i);
        if (differ == 0)
            name = c.name;
        differing += std::string(differing.size() > 1 ? "," : "") + Json(c.name) + ":" + Number(differ);
    }
    return "{\"icon\":" + Json(name) + ",\"size\":[" + Number(w) + "," + Number(h) + "],\"differing\":" + differing +
           "}}";
}

std::string Foreground(HWND hwnd)
{
    // Windows lets only the foreground process hand the foreground on; Wine is lenient, and the
    // attached input makes it work on Windows as well.
    DWORD target = GetWindowThreadProcessId(hwnd, nullptr);
    DWORD own = GetCurrentThreadId();
    AttachThreadInput(own, target, TRUE);
    BOOL ok = SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
    AttachThreadInput(own, target, FALSE);
    return std::string("{\"ok\":") + (ok ? "1" : "0") + "}";
}

std::string Terminate(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process)
        return "{\"error\":\"OpenProcess failed\"}";
    BOOL ok = TerminateProcess(process, 1);
    CloseHandle(process);
    return std::string("{\"ok\":") + (ok ? "1" : "0") + "}";
}

std::string Run(std::vector<char*>& args)
{
    if (args.empty())
        return "{\"error\":\"no command\"}";
    std::string command = args[0];
    const char* arg = args.size() > 1 ? args[1] : nullptr;
    if (command == "tops")
    {
        TopQuery query{arg ? static_cast<DWORD>(std::strtoul(arg, nullptr, 0)) : 0, "["};
        EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&query));
        return "{\"windows\":" + query.out + "]}";
    }
    if (command == "controls")
    {
        HWND hwnd = ParseHandle(arg);
        if (!IsWindow(hwnd))
            return "{\"error\":\"no such window\"}";
        std::string out = "[";
        EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&out));
        return "{\"window\":" + ControlLine(hwnd) + ",\"controls\":" + out + "]}";
    }
    if (command == "focus")
        return Focus(ParseHandle(arg));
    if (command == "clip")
        return Clip();
    if (command == "setclip")
        return SetClip(Unhex(arg ? arg : ""));
    if (command == "icon")
        return BoxIcon(ParseHandle(arg));
    if (command == "foreground")
        return Foreground(ParseHandle(arg));
    if (command == "terminate")
        return Terminate(static_cast<DWORD>(std::strtoul(arg ? arg : "0", nullptr, 0)));
    return "{\"error\":\"unknown command\"}";
}

std::vector<char*> Split(char* line)
{
    std::vector<char*> out;
    for (char* token = std::strtok(line, " \t\r\n"); token; token = std::strtok(nullptr, " \t\r\n"))
        out.push_back(token);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
    {
        std::vector<char*> args(argv + 1, argv + argc);
        std::printf("%s\n", Run(args).c_str());
        return 0;
    }
    static char line[65536];
    while (std::fgets(line, sizeof line, stdin))
    {
        std::vector<char*> args = Split(line);
        if (!args.empty() && std::strcmp(args[0], "quit") == 0)
            break;
        std::printf("%s\n", Run(args).c_str());
        std::fflush(stdout);
    }
    return 0;
}
