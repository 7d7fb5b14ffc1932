// Helpers for the tests of the layer and the main window: pumping through the application's own
// message handling (so the dialog keyboard, page accelerators and Ctrl+Tab take part), real keys
// and clicks through SendInput, a spy on tracked popup menus, the text of a hint, and rendering
// into a memory DC.
#pragma once

#include "gui/Application.h"
#include "gui/Win32.h"

#include "Events.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tarnwerk::test
{

// Handles every message through gui::App().ProcessMessage until none arrived for `quietMs`.
inline void Pump(DWORD quietMs = 30, DWORD limitMs = 1500)
{
    PumpUntilQuiet(quietMs, limitMs, [](MSG& message) { gui::App().ProcessMessage(message); });
}

inline INPUT Key(WORD vk, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// Presses `vk` while the modifiers are held (real input: IsDialogMessage reads the key state).
inline void PressKey(WORD vk, std::initializer_list<WORD> modifiers = {})
{
    std::vector<INPUT> inputs;
    for (WORD modifier : modifiers)
        inputs.push_back(Key(modifier, false));
    inputs.push_back(Key(vk, false));
    inputs.push_back(Key(vk, true));
    for (auto it = modifiers.end(); it != modifiers.begin();)
        inputs.push_back(Key(*--it, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Pump();
}

// A click of the right (or left) mouse button at a point of the screen.
inline void Click(POINT at, bool right)
{
    SetCursorPos(at.x, at.y);
    Pump();
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
    Pump();
}

// The centre of a window, in screen coordinates.
inline POINT CentreOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// A click of the left mouse button in the middle of a window.
inline void Click(HWND window)
{
    Click(CentreOf(window), false);
}

// Brings a top-level window to the front and activates it; true when it is the foreground window.
inline bool Activate(HWND window)
{
    SetForegroundWindow(window);
    SetActiveWindow(window);
    Pump();
    return GetForegroundWindow() == window;
}

// A WH_CALLWNDPROC hook on this thread for the lifetime of a spy of type S, which sees each
// message sent to a window of the thread in its Seen(const CWPSTRUCT&). One spy of a type at a time.
template <class S>
class CallSpy
{
public:
    CallSpy(const CallSpy&) = delete;
    CallSpy& operator=(const CallSpy&) = delete;
    bool Installed() const { return hook_ != nullptr; }

protected:
    CallSpy() : hook_(SetWindowsHookExA(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId()))
    {
        Current() = static_cast<S*>(this);
    }
    ~CallSpy()
    {
        if (hook_)
            UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    static S*& Current()
    {
        static S* current = nullptr;
        return current;
    }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HC_ACTION && Current())
            Current()->Seen(*reinterpret_cast<const CWPSTRUCT*>(lParam));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook_;
};

// Records the popup menus tracked on this thread (WM_INITMENUPOPUP seen by their owner) and closes
// each one shortly after it opened, noting where the menu window stood.
class MenuSpy : public CallSpy<MenuSpy>
{
public:
    struct Tracked
    {
        HWND owner = nullptr;
        int itemCount = 0;
        std::vector<std::string> captions;
        RECT window{}; // the menu window (#32768) on the screen
    };

    const std::vector<Tracked>& Menus() const { return menus_; }

private:
    friend class CallSpy<MenuSpy>;
    void Seen(const CWPSTRUCT& message)
    {
        if (message.message != WM_INITMENUPOPUP)
            return;
        Tracked tracked;
        tracked.owner = message.hwnd;
        auto menu = reinterpret_cast<HMENU>(message.wParam);
        tracked.itemCount = GetMenuItemCount(menu);
        for (int i = 0; i < tracked.itemCount; ++i)
        {
            char text[256] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            tracked.captions.push_back(text);
        }
        menus_.push_back(tracked);
        SetTimer(nullptr, 0, 100, Close);
    }
    static void CALLBACK Close(HWND, UINT, UINT_PTR id, DWORD)
    {
        KillTimer(nullptr, id);
        if (MenuSpy* spy = Current(); spy && !spy->menus_.empty())
            if (HWND menuWindow = FindWindowA("#32768", nullptr); menuWindow && IsWindowVisible(menuWindow))
                GetWindowRect(menuWindow, &spy->menus_.back().window);
        EndMenu();
    }

    std::vector<Tracked> menus_;
};

// Counts BN_CLICKED notifications sent on this thread, by the button that sent them.
class ClickSpy : public CallSpy<ClickSpy>
{
public:
    const std::vector<HWND>& Clicked() const { return clicked_; }

private:
    friend class CallSpy<ClickSpy>;
    void Seen(const CWPSTRUCT& message)
    {
        if (message.message == WM_COMMAND && HIWORD(message.wParam) == BN_CLICKED && message.lParam != 0)
            clicked_.push_back(reinterpret_cast<HWND>(message.lParam));
    }

    std::vector<HWND> clicked_;
};

// The hint text `tooltip` holds for the control `tool` of the window `owner` ("" without one);
// `exists` tells whether the tool is registered at all.
inline std::string ToolText(HWND tooltip, HWND owner, HWND tool, bool* exists = nullptr)
{
    char text[512] = {};
    TTTOOLINFOA info{};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    if (exists)
        *exists = SendMessageA(tooltip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
    info.lpszText = text;
    SendMessageA(tooltip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
    return text;
}

// A 32-bit top-down bitmap to render a window into (WM_PRINTCLIENT / WM_PRINT).
class Canvas
{
public:
    Canvas(int width, int height) : width_(width), height_(height), dc_(nullptr)
    {
        bitmap_ = gui::CreateTopDownSection(nullptr, width, height, bits_);
        old_ = SelectObject(dc_.Get(), bitmap_.Get());
        // Something no control draws, so unpainted pixels stand out.
        Fill(RGB(1, 2, 3));
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() { SelectObject(dc_.Get(), old_); }

    HDC Dc() const { return dc_.Get(); }
    void Fill(COLORREF colour)
    {
        gui::Brush brush(CreateSolidBrush(colour));
        RECT all{0, 0, width_, height_};
        FillRect(dc_.Get(), &all, brush.Get());
    }
    // Renders the client area of `window` (WM_PRINTCLIENT), or the whole window with its frame.
    void Render(HWND window, bool withFrame = false)
    {
        Fill(RGB(1, 2, 3));
        if (withFrame)
            SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(dc_.Get()),
                         PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
        else
            SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_.Get()), PRF_CLIENT | PRF_ERASEBKGND);
        GdiFlush();
    }
    COLORREF At(int x, int y) const
    {
        return gui::DibColour(bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)]);
    }
    int Count(COLORREF colour) const
    {
        int count = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                count += At(x, y) == colour;
        return count;
    }

private:
    int width_;
    int height_;
    gui::MemoryDC dc_;
    gui::Bitmap bitmap_;
    std::uint32_t* bits_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The size of a window's client area.
inline SIZE ClientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

inline std::string Hex(COLORREF colour)
{
    char text[16];
    wsprintfA(text, "#%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

} // namespace tarnwerk::test
