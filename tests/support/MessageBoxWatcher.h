// Sees every message box of the thread and answers it, so code that calls MessageBoxA can be
// driven synchronously from a test.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarnwerk::test
{

enum class MessageBoxIcon
{
    None,
    Information, // IDI_INFORMATION = IDI_ASTERISK (MB_ICONINFORMATION)
    Warning,     // IDI_WARNING = IDI_EXCLAMATION (MB_ICONWARNING)
    Error,       // IDI_ERROR = IDI_HAND (MB_ICONERROR, MB_ICONSTOP)
    Question,    // IDI_QUESTION
    Other,
};

inline const char* ToString(MessageBoxIcon icon)
{
    // clang-format off
    switch (icon)
    {
    case MessageBoxIcon::None: return "none";
    case MessageBoxIcon::Information: return "information";
    case MessageBoxIcon::Warning: return "warning";
    case MessageBoxIcon::Error: return "error";
    case MessageBoxIcon::Question: return "question";
    case MessageBoxIcon::Other: return "other";
    }
    // clang-format on
    return "?";
}

struct MessageBoxRecord
{
    std::string caption;
    std::string text;
    std::vector<int> buttons; // control ids of the visible push buttons (IDOK, IDCANCEL, ...), in z-order
    MessageBoxIcon icon = MessageBoxIcon::None;
    HWND owner = nullptr; // GetWindow(box, GW_OWNER)
    int answered = 0;     // the button the watcher pressed
};

// RAII: a WH_CBT hook on the calling thread for its lifetime. When a dialog of class "#32770" is
// activated for the first time it records the box and presses `answer` (the first button when the
// box has no such button) by posting BN_CLICKED, so the MessageBoxA call returns as soon as the
// box's modal loop runs. Watchers nest; the innermost one sees the boxes.
class MessageBoxWatcher
{
public:
    explicit MessageBoxWatcher(int answer = IDOK)
        : answer_(answer), previous_(Current()),
          hook_(SetWindowsHookExA(WH_CBT, &MessageBoxWatcher::Hook, nullptr, GetCurrentThreadId()))
    {
        Current() = this;
    }
    ~MessageBoxWatcher()
    {
        if (hook_ != nullptr)
            UnhookWindowsHookEx(hook_);
        Current() = previous_;
    }
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    bool Installed() const { return hook_ != nullptr; }
    void SetAnswer(int answer) { answer_ = answer; }
    const std::vector<MessageBoxRecord>& Boxes() const { return boxes_; }

private:
    static MessageBoxWatcher*& Current()
    {
        static thread_local MessageBoxWatcher* current = nullptr;
        return current;
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        MessageBoxWatcher* self = Current();
        if (code == HCBT_ACTIVATE && self != nullptr)
            self->Activated(reinterpret_cast<HWND>(wParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Activated(HWND box)
    {
        char className[32] = {};
        GetClassNameA(box, className, sizeof className);
        if (std::string(className) != "#32770")
            return;
        for (HWND seen : seen_)
            if (seen == box)
                return;
        seen_.push_back(box);

        MessageBoxRecord record;
        record.caption = WindowText(box);
        char text[4096] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        record.text = text;
        record.owner = GetWindow(box, GW_OWNER);
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        {
            GetClassNameA(child, className, sizeof className);
            const std::string kind(className);
            const bool visible = (GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0;
            if (kind == "Button" && visible)
                record.buttons.push_back(GetDlgCtrlID(child));
            else if (kind == "Static" && record.icon == MessageBoxIcon::None)
                record.icon = IconOf(reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0)));
        }
        int press = answer_;
        bool found = false;
        for (int id : record.buttons)
            found = found || id == press;
        if (!found && !record.buttons.empty())
            press = record.buttons.front();
        record.answered = press;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
        boxes_.push_back(std::move(record));
    }

    static std::string WindowText(HWND window)
    {
        char text[1024] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }

    static MessageBoxIcon IconOf(HICON icon)
    {
        if (icon == nullptr)
            return MessageBoxIcon::None;
        if (icon == LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_INFORMATION)))
            return MessageBoxIcon::Information;
        if (icon == LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WARNING)))
            return MessageBoxIcon::Warning;
        if (icon == LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_ERROR)))
            return MessageBoxIcon::Error;
        if (icon == LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_QUESTION)))
            return MessageBoxIcon::Question;
        return MessageBoxIcon::Other;
    }

    int answer_;
    MessageBoxWatcher* previous_;
    HHOOK hook_;
    std::vector<HWND> seen_;
    std::vector<MessageBoxRecord> boxes_;
};

} // namespace tarnwerk::test
