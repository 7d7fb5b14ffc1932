#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tarnwerk::test
{

// Drives a modal window from inside its modal loop: a WH_CBT hook sees a window activated that
// `isBox` accepts, then the steps run one after another from timer callbacks while the window's
// loop dispatches. Should a step sequence leave the window open, a last timer hands it to `force`,
// which must end the modal loop, so that no test can hang; Forced() tells. A window that is shown
// without ever being activated (another program holding the foreground) is picked up by a slower
// timer that looks for it among the thread's windows.
class ModalDriver
{
public:
    using Step = std::function<void(HWND box)>;

    ModalDriver(std::function<bool(HWND window)> isBox, std::vector<Step> steps, Step force)
        : isBox_(std::move(isBox)), steps_(std::move(steps)), force_(std::move(force)),
          hook_(SetWindowsHookExA(WH_CBT, &ModalDriver::Hook, nullptr, GetCurrentThreadId()))
    {
        current_ = this;
        watchdog_ = SetTimer(nullptr, 0, 2000, &ModalDriver::Watch);
    }
    ~ModalDriver()
    {
        if (timer_)
            KillTimer(nullptr, timer_);
        if (watchdog_)
            KillTimer(nullptr, watchdog_);
        UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    const std::vector<HWND>& Boxes() const { return boxes_; }
    HWND Box() const { return boxes_.empty() ? nullptr : boxes_.back(); }
    // How many steps ran on the last box (a step runs only while the box is still shown).
    size_t StepsRun() const { return std::min(next_, steps_.size()); }
    size_t Steps() const { return steps_.size(); }
    bool Forced() const { return forced_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_ACTIVATE && current_)
            current_->Activated(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Activated(HWND window)
    {
        if (!isBox_(window))
            return;
        for (HWND seen : boxes_)
            if (seen == window)
                return;
        boxes_.push_back(window);
        next_ = 0;
        Schedule(50);
    }

    static void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD)
    {
        if (current_)
            EnumThreadWindows(GetCurrentThreadId(), &ModalDriver::Visit, 0);
    }
    static BOOL CALLBACK Visit(HWND window, LPARAM)
    {
        if (current_ && IsWindowVisible(window))
            current_->Activated(window);
        return TRUE;
    }

    void Schedule(UINT delay)
    {
        if (timer_)
            KillTimer(nullptr, timer_);
        timer_ = SetTimer(nullptr, 0, delay, &ModalDriver::Tick);
    }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        ModalDriver* self = current_;
        KillTimer(nullptr, id);
        if (!self || id != self->timer_)
            return;
        self->timer_ = 0;
        self->RunNext();
    }

    void RunNext()
    {
        HWND box = Box();
        if (!IsWindow(box) || !IsWindowVisible(box))
            return;
        if (next_ < steps_.size())
        {
            steps_[next_++](box);
            Schedule(50);
            return;
        }
        if (next_++ == steps_.size())
        {
            Schedule(1000); // the last step may have closed it: give the loop time to end
            return;
        }
        forced_ = true;
        force_(box);
        PostMessageA(box, WM_NULL, 0, 0); // wakes the loop, which then sees that it is to end
    }

    static inline ModalDriver* current_ = nullptr;
    std::function<bool(HWND window)> isBox_;
    std::vector<Step> steps_;
    Step force_;
    HHOOK hook_;
    std::vector<HWND> boxes_;
    size_t next_ = 0;
    UINT_PTR timer_ = 0;
    UINT_PTR watchdog_ = 0;
    bool forced_ = false;
};

} // namespace tarnwerk::test
