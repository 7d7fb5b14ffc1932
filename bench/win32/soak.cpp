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
// after: working set, private bytes, USER and GDI objects (GetGuiResources), kernel handles and the
// number of windows of the process.
#include "Remote.h"

#include "encoder/Encoder.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (OpenClipboard(nullptr)) {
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
    for (int i = 0; ok && i < 4; ++i) {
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

void PrintMemory(const char* when, const bench::Memory& memory, DWORD pid)
{
    std::printf("%s: working_set=%lu peak_working_set=%lu private_bytes=%lu user_objects=%lu gdi_objects=%lu "
                "handles=%lu windows=%d\n",
                when, static_cast<unsigned long>(memory.workingSet), static_cast<unsigned long>(memory.peakWorkingSet),
                static_cast<unsigned long>(memory.privateBytes), static_cast<unsigned long>(memory.userObjects),
                static_cast<unsigned long>(memory.gdiObjects), static_cast<unsigned long>(memory.handles),
                bench::CountWindows(pid));
    std::fflush(stdout);
}

std::string HexStart(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size() && i < 24; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        out += buf;
    }
    return out + (bytes.size() > 24 ? "..." : "");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak <tarnwerk.exe> [encode-runs] [about-boxes] [seed]\n");
        return 2;
    }
    const int encodeRuns = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int aboutBoxes = argc > 3 ? std::atoi(argv[3]) : 500;
    Random random(argc > 4 ? static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0)) : 20040430u);

    bench::Child child(argv[1]);
    HWND window = child.Started() ? bench::WaitTopWindow(child.Pid(), 20000, "Tarnwerk") : nullptr;
    if (!window) {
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
        !TabCentres(tab, child.Pid(), tabCentres)) {
        std::printf("error: controls not found (edits %p %p %p, boxes %p %p, buttons %p %p %p, tabs %p)\n",
                    static_cast<void*>(edits[0]), static_cast<void*>(edits[1]), static_cast<void*>(edits[2]),
                    static_cast<void*>(checks[0]), static_cast<void*>(checks[1]), static_cast<void*>(encode),
                    static_cast<void*>(copy), static_cast<void*>(info), static_cast<void*>(tab));
        return 1;
    }

    const bench::Memory before = bench::ReadMemory(child.Process());
    PrintMemory("before", before, child.Pid());

    long mismatches = 0, copies = 0;
    // Where the time goes: filling the fields, the encode click, the page clicks, the copy clicks.
    double fillMs = 0, encodeMs = 0, pageMs = 0, copyMs = 0;
    const double start = bench::Now();
    for (int run = 0; run < encodeRuns && child.Running(); ++run) {
        double t0 = bench::Now();
        for (HWND edit : edits) {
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

        for (int page = 0; page < 4; ++page) {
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
            if (shown != page || !got || copied != *expected[page]) {
                if (++mismatches <= 5)
                    std::printf("mismatch: run %d page %d (shown %ld): expected %zu bytes %s, clipboard %zu bytes %s\n",
                                run, page, static_cast<long>(shown), expected[page]->size(),
                                HexStart(*expected[page]).c_str(), copied.size(), HexStart(copied).c_str());
            }
        }
        if ((run + 1) % std::max(encodeRuns / 10, 1) == 0) {
            char label[32];
            std::snprintf(label, sizeof label, "after %d runs", run + 1);
            PrintMemory(label, bench::ReadMemory(child.Process()), child.Pid());
        }
    }
    const double encodeSeconds = (bench::Now() - start) / 1000;

    int aboutShown = 0;
    const double aboutStart = bench::Now();
    for (int i = 0; i < aboutBoxes && child.Running(); ++i) {
        // The click runs the modal box inside the program, so it is posted, not sent.
        PostMessageA(info, BM_CLICK, 0, 0);
        HWND box = bench::WaitTopWindow(child.Pid(), 5000, "Info");
        HWND ok = box ? FindWindowExA(box, nullptr, "Button", nullptr) : nullptr;
        if (!ok) {
            std::printf("error: about box %d did not show (or has no button)\n", i);
            break;
        }
        PostMessageA(ok, BM_CLICK, 0, 0);
        const double deadline = bench::Now() + 5000;
        while ((IsWindow(box) || !IsWindowEnabled(window)) && bench::Now() < deadline)
            Sleep(1);
        if (IsWindow(box)) {
            std::printf("error: about box %d did not close\n", i);
            break;
        }
        ++aboutShown;
    }
    const double aboutSeconds = (bench::Now() - aboutStart) / 1000;

    Sleep(500);
    const bench::Memory after = bench::ReadMemory(child.Process());
    PrintMemory("after", after, child.Pid());
    std::printf("encode_runs=%d copies=%ld mismatches=%ld seconds=%.1f\n", encodeRuns, copies, mismatches, encodeSeconds);
    std::printf("ms per run: fill %.2f, encode click %.2f, page clicks %.2f, copies %.2f\n",
                fillMs / std::max(encodeRuns, 1), encodeMs / std::max(encodeRuns, 1), pageMs / std::max(encodeRuns, 1),
                copyMs / std::max(encodeRuns, 1));
    std::printf("about_boxes=%d seconds=%.1f\n", aboutShown, aboutSeconds);
    std::printf("working_set_growth=%ld private_bytes_growth=%ld user_objects_growth=%ld gdi_objects_growth=%ld "
                "handles_growth=%ld\n",
                static_cast<long>(after.workingSet) - static_cast<long>(before.workingSet),
                static_cast<long>(after.privateBytes) - static_cast<long>(before.privateBytes),
                static_cast<long>(after.userObjects) - static_cast<long>(before.userObjects),
                static_cast<long>(after.gdiObjects) - static_cast<long>(before.gdiObjects),
                static_cast<long>(after.handles) - static_cast<long>(before.handles));
    const bool alive = child.Running();
    std::printf("program_still_running=%d\n", alive ? 1 : 0);
    return mismatches == 0 && alive && aboutShown == aboutBoxes ? 0 : 1;
}
