// Endurance run of tarnwerk.exe, driven from outside through the messages its controls answer.
//
//   soak <tarnwerk.exe> [encode-runs] [about-boxes] [seed]
//
// Each encode run puts 300 random bytes (1..255, every value the code page holds) into each of the
// three edit fields (WM_SETTEXT), ticks both boxes (BM_SETCHECK) and presses the encode button
// (BM_CLICK); then it shows the four pages in turn, each by a click on its tab (the tab control
// sees the button press and tells the window of the change, as with the mouse), presses the copy
// button and compares the clipboard with what the engine makes of the fields' texts. Then the Info
// button opens the about box and its OK button closes it, the given number of times. Before and
// after: working set, private bytes, USER and GDI objects (GetGuiResources), kernel handles, and,
// because Wine answers GetGuiResources with 0, the process's windows (its USER objects that can be
// seen from outside) and its GDI objects counted from inside it (gdi_count.dll).
#include "Remote.h"

#include "encoder/Encoder.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// xorshift32: the same bytes for the same seed on every machine.
class Random
{
public:
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 1) {}
    std::uint32_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    std::string Bytes(size_t count)
    {
        std::string out(count, '\0');
        for (char& c : out)
            c = static_cast<char>(1 + Next() % 255);
        return out;
    }

private:
    std::uint32_t state_;
};

std::string Text(HWND hwnd)
{
    const LRESULT length = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT copied = SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(copied));
    return text;
}

bool ReadClipboard(std::string& text)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (OpenClipboard(nullptr))
        {
            HANDLE data = GetClipboardData(CF_TEXT);
            const char* bytes = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
            text = bytes ? bytes : "";
            if (bytes)
                GlobalUnlock(data);
            CloseClipboard();
            return data != nullptr;
        }
        Sleep(5);
    }
    return false;
}

// The centre of each tab in the tab control's client coordinates; TCM_GETITEMRECT writes into the
// owner's memory, so the rectangle travels through a block allocated in that process.
bool TabCentres(HWND tab, DWORD pid, POINT (&centres)[4])
{
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process)
        return false;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    bool ok = remote != nullptr;
    for (int i = 0; ok && i < 4; ++i)
    {
        RECT rect = {};
        ok = SendMessageA(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(remote)) &&
             ReadProcessMemory(process, remote, &rect, sizeof rect, nullptr);
        centres[i] = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return ok;
}

// Counts the program's GDI objects from inside it: gdi_count.dll (beside this exe) is loaded into
// the program by a remote thread running LoadLibraryA, and each count is a remote thread running
// its CountGdiObjects, whose exit code is the count. kernel32 lies at the same address in both
// processes, and the DLL's function at the same offset from its base.
class RemoteGdiCounter
{
public:
    explicit RemoteGdiCounter(HANDLE process) : process_(process)
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        char* slash = std::strrchr(path, '\\');
        if (!slash)
            return;
        std::strcpy(slash + 1, "gdi_count.dll");
        HMODULE local = LoadLibraryA(path);
        FARPROC localCount = local ? GetProcAddress(local, "CountGdiObjects@4") : nullptr;
        if (!localCount && local)
            localCount = GetProcAddress(local, "CountGdiObjects");
        void* remotePath = VirtualAllocEx(process_, nullptr, sizeof path, MEM_COMMIT, PAGE_READWRITE);
        if (!localCount || !remotePath || !WriteProcessMemory(process_, remotePath, path, sizeof path, nullptr))
            return;
        auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        const DWORD remoteBase = Run(loadLibrary, remotePath);
        VirtualFreeEx(process_, remotePath, 0, MEM_RELEASE);
        if (remoteBase)
            count_ = reinterpret_cast<LPTHREAD_START_ROUTINE>(
                remoteBase + (reinterpret_cast<ULONG_PTR>(localCount) - reinterpret_cast<ULONG_PTR>(local)));
    }

    // -1 when the DLL could not be loaded into the program.
    long Count() const { return count_ ? static_cast<long>(Run(count_, nullptr)) : -1; }

private:
    DWORD Run(LPTHREAD_START_ROUTINE start, void* parameter) const
    {
        HANDLE thread = CreateRemoteThread(process_, nullptr, 0, start, parameter, 0, nullptr);
        if (!thread)
            return 0;
        DWORD code = 0;
        if (WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0)
            GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        return code;
    }

    HANDLE process_;
    LPTHREAD_START_ROUTINE count_ = nullptr;
};

struct Reading
{
    bench::Memory memory;
    int windows;
    long gdiCounted;
};

Reading Read(const bench::Child& child, const RemoteGdiCounter& gdi)
{
    return {bench::ReadMemory(child.Process()), bench::CountWindows(child.Pid()), gdi.Count()};
}

void Print(const char* when, const Reading& r)
{
    std::printf("%s: working_set=%lu peak_working_set=%lu private_bytes=%lu GetGuiResources user=%lu gdi=%lu "
                "handles=%lu | windows=%d gdi_objects_counted=%ld\n",
                when, static_cast<unsigned long>(r.memory.workingSet),
                static_cast<unsigned long>(r.memory.peakWorkingSet), static_cast<unsigned long>(r.memory.privateBytes),
                static_cast<unsigned long>(r.memory.userObjects), static_cast<unsigned long>(r.memory.gdiObjects),
                static_cast<unsigned long>(r.memory.handles), r.windows, r.gdiCounted);
    std::fflush(stdout);
}

std::string HexStart(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size() && i < 24; ++i)
    {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        out += buf;
    }
    return out + (bytes.size() > 24 ? "..." : "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: soak <tarnwerk.exe> [encode-runs] [about-boxes] [seed]\n");
        return 2;
    }
    const int encodeRuns = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int aboutBoxes = argc > 3 ? std::atoi(argv[3]) : 500;
    Random random(argc > 4 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0)) : 20040430u);

    bench::Child child(argv[1]);
    HWND window = child.Started() ? bench::WaitTopWindow(child.Pid(), 20000, "Tarnwerk") : nullptr;
    if (!window)
    {
        std::printf("error: the program did not show its window\n");
        return 1;
    }
    WaitForInputIdle(child.Process(), 5000);
    Sleep(500);

    // The controls, by their places in the main window (group box offsets included).
    HWND edits[3] = {bench::FindControl(window, 38, 25, "edit"), bench::FindControl(window, 73, 53, "edit"),
                     bench::FindControl(window, 73, 77, "edit")};
    HWND checks[2] = {bench::FindControl(window, 16, 55, "button"), bench::FindControl(window, 16, 79, "button")};
    HWND encode = bench::FindControl(window, 520, 16, "button");
    HWND copy = bench::FindControl(window, 520, 166, "button");
    HWND info = bench::FindControl(window, 520, 320, "button");
    HWND tab = bench::FindControl(window, 16, 136, "systabcontrol32");
    POINT tabCentres[4];
    if (!edits[0] || !edits[1] || !edits[2] || !checks[0] || !checks[1] || !encode || !copy || !info || !tab ||
        !TabCentres(tab, child.Pid(), tabCentres))
    {
        std::printf("error: controls not found (edits %p %p %p, boxes %p %p, buttons %p %p %p, tabs %p)\n",
                    static_cast<void*>(edits[0]), static_cast<void*>(edits[1]), static_cast<void*>(edits[2]),
                    static_cast<void*>(checks[0]), static_cast<void*>(checks[1]), static_cast<void*>(encode),
                    static_cast<void*>(copy), static_cast<void*>(info), static_cast<void*>(tab));
        return 1;
    }

    const RemoteGdiCounter gdi(child.Process());
    const Reading before = Read(child, gdi);
    Print("before", before);

    long mismatches = 0, copies = 0;
    // Where the time goes: filling the fields, the encode click, the page clicks, the copy clicks.
    double fillMs = 0, encodeMs = 0, pageMs = 0, copyMs = 0;
    const double start = bench::Now();
    for (int run = 0; run < encodeRuns && child.Running(); ++run)
    {
        double t0 = bench::Now();
        for (HWND edit : edits)
        {
            const std::string bytes = random.Bytes(300);
            SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.c_str()));
        }
        for (HWND check : checks)
            SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);
        // What the program will read: a single-line field keeps its text only up to a line break.
        tarnwerk::EncodeRequest request;
        request.Address = Text(edits[0]);
        request.SubjectEnabled = SendMessageA(checks[0], BM_GETCHECK, 0, 0) == BST_CHECKED;
        request.Subject = Text(edits[1]);
        request.NameEnabled = SendMessageA(checks[1], BM_GETCHECK, 0, 0) == BST_CHECKED;
        request.Name = Text(edits[2]);
        const tarnwerk::EncodeResult result = tarnwerk::Encode(request);
        if (result.Status != tarnwerk::EncodeStatus::Ok)
            continue; // an address cut to nothing by a leading line break: the message box would wait
        double t1 = bench::Now();
        SendMessageA(encode, BM_CLICK, 0, 0); // returns once the click handler has run
        double t2 = bench::Now();
        fillMs += t1 - t0;
        encodeMs += t2 - t1;

        std::string script;
        for (const std::string& line : result.JavaScriptLines)
            script += line + "\r\n";
        const std::string* expected[4] = {&result.MailtoText, &result.UnicodeText, &result.LinkText, &script};

        for (int page = 0; page < 4; ++page)
        {
            const LPARAM at = MAKELPARAM(tabCentres[page].x, tabCentres[page].y);
            SendMessageA(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(tab, WM_LBUTTONUP, 0, at);
            const LRESULT shown = SendMessageA(tab, TCM_GETCURSEL, 0, 0);
            double t3 = bench::Now();
            SendMessageA(copy, BM_CLICK, 0, 0);
            std::string copied;
            const bool got = ReadClipboard(copied);
            double t4 = bench::Now();
            pageMs += t3 - t2;
            copyMs += t4 - t3;
            t2 = t4;
            ++copies;
            if (shown != page || !got || copied != *expected[page])
            {
                if (++mismatches <= 5)
                    std::printf("mismatch: run %d page %d (shown %ld): expected %zu bytes %s, clipboard %zu bytes %s\n",
                                run, page, static_cast<long>(shown), expected[page]->size(),
                                HexStart(*expected[page]).c_str(), copied.size(), HexStart(copied).c_str());
            }
        }
        if ((run + 1) % std::max(encodeRuns / 10, 1) == 0)
        {
            char label[32];
            std::snprintf(label, sizeof label, "after %d runs", run + 1);
            Print(label, Read(child, gdi));
        }
    }
    const double encodeSeconds = (bench::Now() - start) / 1000;

    int aboutShown = 0;
    const double aboutStart = bench::Now();
    for (int i = 0; i < aboutBoxes && child.Running(); ++i)
    {
        // The click runs the modal box inside the program, so it is posted, not sent.
        PostMessageA(info, BM_CLICK, 0, 0);
        HWND box = bench::WaitTopWindow(child.Pid(), 5000, "Info");
        HWND ok = box ? FindWindowExA(box, nullptr, "Button", nullptr) : nullptr;
        if (!ok)
        {
            std::printf("error: about box %d did not show (or has no button)\n", i);
            break;
        }
        PostMessageA(ok, BM_CLICK, 0, 0);
        const double deadline = bench::Now() + 5000;
        while ((IsWindow(box) || !IsWindowEnabled(window)) && bench::Now() < deadline)
            Sleep(1);
        if (IsWindow(box))
        {
            std::printf("error: about box %d did not close\n", i);
            break;
        }
        ++aboutShown;
        if (aboutShown % std::max(aboutBoxes / 5, 1) == 0)
        {
            char label[32];
            std::snprintf(label, sizeof label, "after %d about boxes", aboutShown);
            Print(label, Read(child, gdi));
        }
    }
    const double aboutSeconds = (bench::Now() - aboutStart) / 1000;

    Sleep(500);
    const Reading after = Read(child, gdi);
    Print("after", after);
    std::printf("encode_runs=%d copies=%ld mismatches=%ld seconds=%.1f\n", encodeRuns, copies, mismatches,
                encodeSeconds);
    std::printf("ms per run: fill %.2f, encode click %.2f, page clicks %.2f, copies %.2f\n",
                fillMs / std::max(encodeRuns, 1), encodeMs / std::max(encodeRuns, 1), pageMs / std::max(encodeRuns, 1),
                copyMs / std::max(encodeRuns, 1));
    std::printf("about_boxes=%d seconds=%.1f\n", aboutShown, aboutSeconds);
    std::printf("growth: working_set=%ld private_bytes=%ld GetGuiResources user=%ld gdi=%ld handles=%ld | "
                "windows=%d gdi_objects_counted=%ld\n",
                static_cast<long>(after.memory.workingSet) - static_cast<long>(before.memory.workingSet),
                static_cast<long>(after.memory.privateBytes) - static_cast<long>(before.memory.privateBytes),
                static_cast<long>(after.memory.userObjects) - static_cast<long>(before.memory.userObjects),
                static_cast<long>(after.memory.gdiObjects) - static_cast<long>(before.memory.gdiObjects),
                static_cast<long>(after.memory.handles) - static_cast<long>(before.memory.handles),
                after.windows - before.windows, after.gdiCounted - before.gdiCounted);
    const bool alive = child.Running();
    std::printf("program_still_running=%d\n", alive ? 1 : 0);
    return mismatches == 0 && alive && aboutShown == aboutBoxes ? 0 : 1;
}
