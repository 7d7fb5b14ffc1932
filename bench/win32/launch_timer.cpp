// Start-up and memory of a program against a baseline, measured side by side from outside.
//
//   launch_timer startup <runs> <warm-ups> <baseline.exe> <program.exe>...
//       Starts the programs in turn, each time from CreateProcess until a visible top-level
//       window of the child exists, then ends the child. Prints every time, the medians, their
//       ratios to the first program's, and the median of the paired ratios of each two programs.
//   launch_timer memory <program.exe> [encode-runs]
//       Starts the program, lets it settle, reads its memory counters; with encode-runs, puts an
//       address into the address field (WM_SETTEXT) and presses the encode button (BM_CLICK) that
//       many times, then reads them again, and once more after a second batch of as many runs.
//   launch_timer drive <caption-prefix> [encode-runs]
//       The same encode runs on a program started by someone else, found by its window caption;
//       scripts/measure reads the memory of the Wine process from /proc meanwhile.
//   launch_timer click <runs> <warm-ups> <baseline.exe> <program.exe>...
//       Starts every program and moves the mouse over its encode button once (WM_MOUSEMOVE), as a
//       user's click does, so the hints that the program makes at the first mouse move exist. Then
//       for each of three inputs (an address only; address, subject and name of 40 characters;
//       every field at its 300-character limit) fills the fields and boxes
//       (WM_SETTEXT, BM_SETCHECK), lets the program go quiet and times BM_CLICK on the encode
//       button, which returns once the click handler has run. Inputs and programs alternate,
//       round after round. Prints the medians, their ratios to the baseline's and the median of the
//       paired ratios.
// Output: key=value lines, read by scripts/measure.
#include "Remote.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Time from CreateProcess to the first visible window, in milliseconds; negative on failure.
double StartupOnce(const std::string& exe)
{
    const double start = bench::Now();
    bench::Child child(exe);
    if (!child.Started())
        return -1;
    HWND window = bench::WaitTopWindow(child.Pid(), 20000);
    const double shown = bench::Now();
    return window ? shown - start : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts the programs in turn, round after round; the first is the baseline of the ratios.
int Startup(const std::vector<std::string>& programs, int runs, int warmups)
{
    std::vector<std::vector<double>> times(programs.size());
    for (int i = 0; i < warmups + runs; ++i)
    {
        // Alternating keeps a slow phase of the machine from landing on one side only; the round
        // starts with another program each time, so none always follows the same one.
        std::vector<double> round(programs.size());
        for (size_t k = 0; k < programs.size(); ++k)
        {
            const size_t p = (k + static_cast<size_t>(i)) % programs.size();
            round[p] = StartupOnce(programs[p]);
            if (round[p] < 0)
            {
                std::printf("error=no window within 20 s (%s)\n", programs[p].c_str());
                return 1;
            }
        }
        std::printf("run=%d warm_up=%d", i, i < warmups ? 1 : 0);
        for (size_t p = 0; p < programs.size(); ++p)
        {
            std::printf(" ms_%zu=%.1f", p, round[p]);
            if (i >= warmups)
                times[p].push_back(round[p]);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    const double baseline = Median(times[0]);
    for (size_t p = 0; p < programs.size(); ++p)
    {
        const double median = Median(times[p]);
        std::printf("startup_ms_%zu=%.1f\nstartup_ratio_%zu=%.3f\n", p, median, p, median / baseline);
    }
    // The ratio of each run's pair, median over the runs: steadier than the ratio of the medians
    // when the machine's speed drifts during the measurement.
    for (size_t p = 1; p < programs.size(); ++p)
        for (size_t q = 0; q < p; ++q)
        {
            std::vector<double> ratios;
            for (size_t r = 0; r < times[p].size(); ++r)
                ratios.push_back(times[p][r] / times[q][r]);
            std::printf("paired_ratio_%zu_%zu=%.3f\n", p, q, Median(ratios));
        }
    return 0;
}

void PrintMemory(const char* when, const bench::Memory& memory, DWORD pid)
{
    std::printf("%s_peak_working_set=%lu\n%s_working_set=%lu\n%s_private_bytes=%lu\n%s_user_objects=%lu\n"
                "%s_gdi_objects=%lu\n%s_handles=%lu\n%s_windows=%d\n",
                when, static_cast<unsigned long>(memory.peakWorkingSet), when,
                static_cast<unsigned long>(memory.workingSet), when, static_cast<unsigned long>(memory.privateBytes),
                when, static_cast<unsigned long>(memory.userObjects), when,
                static_cast<unsigned long>(memory.gdiObjects), when, static_cast<unsigned long>(memory.handles), when,
                bench::CountWindows(pid));
}

// Puts an address into the address field and presses the encode button, runs times.
bool EncodeRuns(HWND window, int runs)
{
    // The address field and the encode button, found by their places in the main window.
    HWND address = bench::FindControl(window, 8 + 30, 8 + 17, "edit");
    HWND encode = bench::FindControl(window, 520, 16, "button");
    if (!address || !encode)
    {
        std::printf("error=address field or encode button not found\n");
        return false;
    }
    const double start = bench::Now();
    for (int i = 0; i < runs; ++i)
    {
        char text[64];
        std::snprintf(text, sizeof text, "kontakt%d@example.com", i);
        SendMessageA(address, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        SendMessageA(encode, BM_CLICK, 0, 0); // returns once the click handler has run
    }
    std::printf("encode_runs=%d\nencode_ms_per_run=%.3f\n", runs, (bench::Now() - start) / runs);
    return true;
}

// One input of the click measurement.
struct ClickInput
{
    const char* label;
    std::string address;
    std::string subject;
    std::string name;
    bool subjectOn;
    bool nameOn;
};

// `piece` repeated and cut to `length` characters.
std::string Repeat(const std::string& piece, size_t length)
{
    std::string text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

std::vector<ClickInput> ClickInputs()
{
    return {
        {"address", "max.mustermann@example.de", "", "", false, false},
        {"forty", "maximilian.mustermann@beispiel-firma.com", "Anfrage zu Ihrem Angebot vom 12. Oktober",
         "Maximilian Mustermann, Beispiel-Firma AG", true, true},
        {"limit", Repeat("max.mustermann.", 289) + "@example.de",
         Repeat("Anfrage zu Ihrem Angebot vom 12. Oktober ", 300),
         Repeat("Maximilian Mustermann, Beispiel-Firma AG ", 300), true, true},
    };
}

// A running program and the controls the click measurement drives, found by their places.
struct ClickTarget
{
    explicit ClickTarget(const std::string& exe) : child(exe) {}
    bench::Child child;
    HWND window = nullptr;
    HWND address = nullptr, subject = nullptr, name = nullptr, subjectBox = nullptr, nameBox = nullptr,
         encode = nullptr;
};

// Until the program has handled what is queued, its paint included: a message sent to it is taken
// only once it waits for messages again, and the pause between lets the paint that follows run.
void Quiet(HWND window)
{
    for (int i = 0; i < 2; ++i)
    {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &ignored);
        Sleep(20);
    }
}

int Click(const std::vector<std::string>& programs, int runs, int warmups)
{
    std::vector<std::unique_ptr<ClickTarget>> targets;
    for (const std::string& exe : programs)
    {
        auto target = std::make_unique<ClickTarget>(exe);
        if (!target->child.Started() || !(target->window = bench::WaitTopWindow(target->child.Pid(), 20000)))
        {
            std::printf("error=no window within 20 s (%s)\n", exe.c_str());
            return 1;
        }
        WaitForInputIdle(target->child.Process(), 5000);
        // The group box of the input area stands at 8, 8 of the main window.
        target->address = bench::FindControl(target->window, 8 + 30, 8 + 17, "edit");
        target->subject = bench::FindControl(target->window, 8 + 65, 8 + 45, "edit");
        target->name = bench::FindControl(target->window, 8 + 65, 8 + 69, "edit");
        target->subjectBox = bench::FindControl(target->window, 8 + 8, 8 + 47, "button");
        target->nameBox = bench::FindControl(target->window, 8 + 8, 8 + 71, "button");
        target->encode = bench::FindControl(target->window, 520, 16, "button");
        if (!target->address || !target->subject || !target->name || !target->subjectBox || !target->nameBox ||
            !target->encode)
        {
            std::printf("error=fields, boxes or encode button not found (%s)\n", exe.c_str());
            return 1;
        }
        // The mouse on its way to the button: a program that makes its hints at the first mouse
        // move over its window has them, as when a user clicks.
        PostMessageA(target->encode, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        targets.push_back(std::move(target));
    }
    Sleep(500);
    for (size_t p = 0; p < targets.size(); ++p)
        std::printf("tooltip_%zu=%d\n", p,
                    bench::FindTopWindow(targets[p]->child.Pid(), nullptr, "tooltips_class32") ? 1 : 0);

    const std::vector<ClickInput> inputs = ClickInputs();
    // times[input][program]
    std::vector<std::vector<std::vector<double>>> times(inputs.size(),
                                                        std::vector<std::vector<double>>(targets.size()));
    for (int i = 0; i < warmups + runs; ++i)
        for (size_t c = 0; c < inputs.size(); ++c)
        {
            const ClickInput& input = inputs[c];
            for (size_t k = 0; k < targets.size(); ++k)
            {
                // Each round starts with another program, so none always follows the same one.
                const size_t p = (k + static_cast<size_t>(i)) % targets.size();
                ClickTarget& target = *targets[p];
                SendMessageA(target.address, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(input.address.c_str()));
                SendMessageA(target.subject, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(input.subject.c_str()));
                SendMessageA(target.name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(input.name.c_str()));
                SendMessageA(target.subjectBox, BM_SETCHECK, input.subjectOn ? BST_CHECKED : BST_UNCHECKED, 0);
                SendMessageA(target.nameBox, BM_SETCHECK, input.nameOn ? BST_CHECKED : BST_UNCHECKED, 0);
                Quiet(target.window);
                const double start = bench::Now();
                SendMessageA(target.encode, BM_CLICK, 0, 0);
                const double clicked = bench::Now() - start;
                Quiet(target.window);
                if (!target.child.Running())
                {
                    std::printf("error=%s ended during the click\n", programs[p].c_str());
                    return 1;
                }
                if (i >= warmups)
                    times[c][p].push_back(clicked);
                std::printf("run=%d warm_up=%d input=%s program=%zu click_ms=%.2f\n", i, i < warmups ? 1 : 0,
                            input.label, p, clicked);
                std::fflush(stdout);
            }
        }

    for (size_t c = 0; c < inputs.size(); ++c)
    {
        const double baseline = Median(times[c][0]);
        for (size_t p = 0; p < targets.size(); ++p)
        {
            const double median = Median(times[c][p]);
            std::printf("click_ms_%s_%zu=%.2f\nclick_ratio_%s_%zu=%.3f\n", inputs[c].label, p, median, inputs[c].label,
                        p, median / baseline);
            std::vector<double> ratios;
            for (size_t r = 0; r < times[c][p].size(); ++r)
                ratios.push_back(times[c][p][r] / times[c][0][r]);
            std::printf("click_paired_ratio_%s_%zu=%.3f\n", inputs[c].label, p, Median(ratios));
        }
    }
    std::printf("click_runs=%d\n", runs);
    return 0;
}

int Drive(const char* title, int encodeRuns)
{
    HWND window = bench::WaitTopWindow(0, 20000, title);
    if (!window)
    {
        std::printf("error=no window \"%s\" within 20 s\n", title);
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::printf("pid=%lu\n", pid);
    if (encodeRuns > 0 && !EncodeRuns(window, encodeRuns))
        return 1;
    return 0;
}

int MemoryRun(const std::string& exe, int encodeRuns)
{
    bench::Child child(exe);
    if (!child.Started())
    {
        std::printf("error=cannot start %s\n", exe.c_str());
        return 1;
    }
    HWND window = bench::WaitTopWindow(child.Pid(), 20000);
    if (!window)
    {
        std::printf("error=no window within 20 s\n");
        return 1;
    }
    WaitForInputIdle(child.Process(), 5000);
    Sleep(500);
    std::printf("pid=%lu\n", child.Pid());
    PrintMemory("start", bench::ReadMemory(child.Process()), child.Pid());
    std::fflush(stdout);
    if (encodeRuns <= 0)
        return 0;

    if (!EncodeRuns(window, encodeRuns))
        return 1;
    Sleep(500);
    PrintMemory("after", bench::ReadMemory(child.Process()), child.Pid());
    // A second batch tells a heap settling after the first runs from memory that grows with every run.
    if (!EncodeRuns(window, encodeRuns))
        return 1;
    Sleep(500);
    PrintMemory("after2", bench::ReadMemory(child.Process()), child.Pid());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup" && argc >= 6)
        return Startup(std::vector<std::string>(argv + 4, argv + argc), std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "click" && argc >= 6)
        return Click(std::vector<std::string>(argv + 4, argv + argc), std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "drive" && argc >= 3)
        return Drive(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
    if (mode == "memory" && argc >= 3)
        return MemoryRun(argv[2], argc > 3 ? std::atoi(argv[3]) : 0);
    std::fprintf(stderr, "usage: launch_timer startup <runs> <warm-ups> <baseline.exe> <program.exe>...\n"
                         "       launch_timer memory <program.exe> [encode-runs]\n"
                         "       launch_timer drive <caption-prefix> [encode-runs]\n"
                         "       launch_timer click <runs> <warm-ups> <baseline.exe> <program.exe>...\n");
    return 2;
}
