#include "gui/Application.h"

#include "gui/Form.h"

#include <commctrl.h>
#include <objbase.h>

#include <vector>

namespace gui
{

namespace
{
constexpr const char* kApplicationClass = "gui.Application";

// Every other enabled window of the application (its own window and the visible ones of the
// thread), disabled while a form is shown modally; enabled again by Restore or when it goes.
class OtherWindowsDisabled
{
public:
    explicit OtherWindowsDisabled(HWND modal)
    {
        Search search{modal, &windows_};
        EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&search));
        for (HWND window : windows_)
            EnableWindow(window, FALSE);
    }
    ~OtherWindowsDisabled() { Restore(); }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

    void Restore()
    {
        for (HWND window : windows_)
            EnableWindow(window, TRUE);
        windows_.clear();
    }

private:
    struct Search
    {
        HWND modal;
        std::vector<HWND>* windows;
    };
    static BOOL CALLBACK Collect(HWND window, LPARAM data)
    {
        auto* search = reinterpret_cast<Search*>(data);
        if (window != search->modal && IsWindowEnabled(window) && (IsWindowVisible(window) || window == App().Handle()))
            search->windows->push_back(window);
        return TRUE;
    }

    std::vector<HWND> windows_;
};
} // namespace

Application& App()
{
    static Application application;
    return application;
}

Application::~Application()
{
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    if (comInitialized_)
        CoUninitialize();
}

Status Application::Initialize()
{
    if (window_)
        return {};
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kApplicationClass;
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExA(Instance(), kApplicationClass, &existing) && !RegisterClassExA(&windowClass))
        return LastError("RegisterClassEx", kApplicationClass);

    // A zero-size window in the middle of the screen: it carries the taskbar button (title and
    // icon) and owns the forms, so the tool-window main form shows no icon of its own.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    window_ = CreateWindowExA(0, kApplicationClass, title_.c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                              nullptr, nullptr, Instance(), nullptr);
    if (!window_)
        return LastError("CreateWindowEx", kApplicationClass);
    return {};
}

void Application::InitializeCom()
{
    if (comInitialized_)
        return;
    // S_FALSE means it was initialised on this thread before; that call's owner ends it.
    comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
}

void Application::SetTitle(const std::string& title)
{
    title_ = title;
    if (window_)
        SetWindowTextA(window_, title_.c_str());
}

void Application::SetIcon(int resourceId)
{
    // An icon resource is shared: nothing to free, and the window needs nobody to keep it.
    HICON icon = LoadIconA(Instance(), MAKEINTRESOURCEA(resourceId));
    if (icon && window_)
    {
        SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
}

void Application::Run()
{
    // The application window shows as the taskbar button, without taking the activation.
    if (window_ && mainForm_)
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    MSG message;
    while (!terminated_)
    {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        ProcessMessage(message);
    }
}

void Application::ProcessMessage(MSG& message)
{
    if (Form* form = activeForm_; form && form->Handle())
    {
        if (form->PreTranslateMessage(message))
            return;
        if (IsDialogMessageA(form->Handle(), &message))
            return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void Application::Terminate()
{
    terminated_ = true;
    PostQuitMessage(0);
}

int Application::ShowModal(Form& form)
{
    if (form.IsModal() || !form.Handle())
        EndProgram("ShowModal: the form " + form.Name() + " cannot be shown modally");

    OtherWindowsDisabled disabled(form.Handle());
    HWND previous = GetActiveWindow();
    form.modalResult_ = mrNone;
    form.modal_ = true;
    struct Reset
    {
        Form& form;
        ~Reset() { form.modal_ = false; }
    } reset{form};

    form.Show();
    RunModalLoop(form);
    // Enable the others first, so that the activation goes back to them and not elsewhere.
    disabled.Restore();
    form.Hide();
    if (previous && IsWindow(previous))
        SetActiveWindow(previous);
    return form.modalResult_ == mrNone ? mrCancel : form.modalResult_;
}

void Application::RunModalLoop(Form& form)
{
    MSG message;
    while (form.modalResult_ == mrNone)
    {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
        {
            // Leave the quit message for the outer loop.
            PostQuitMessage(got == 0 ? static_cast<int>(message.wParam) : 0);
            terminated_ = true;
            return;
        }
        ProcessMessage(message);
    }
}

std::string Application::ErrorText(const std::string& message)
{
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void Application::ShowError(const std::string& message)
{
    HWND owner = activeForm_ && activeForm_->Handle() ? activeForm_->Handle() : window_;
    MessageBoxA(owner, ErrorText(message).c_str(), title_.c_str(), MB_ICONSTOP | MB_OK);
}

HelpSystem* Application::SetHelpSystem(HelpSystem* handler)
{
    HelpSystem* previous = helpSystem_;
    helpSystem_ = handler;
    return previous;
}

void Application::FormCreated(Form& form)
{
    if (!mainForm_)
        mainForm_ = &form;
}

void Application::FormActivated(Form& form, bool active)
{
    if (active)
        activeForm_ = &form;
    else if (activeForm_ == &form)
        activeForm_ = nullptr;
}

void Application::FormDestroyed(Form& form)
{
    if (activeForm_ == &form)
        activeForm_ = nullptr;
    if (mainForm_ == &form)
        mainForm_ = nullptr;
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Application& app = App();
    switch (message)
    {
    case WM_ACTIVATE:
        // A click on the taskbar button activates the application window: hand the activation
        // on to the form that should have it.
        if (LOWORD(wParam) != WA_INACTIVE)
        {
            Form* target = app.activeForm_ ? app.activeForm_ : app.mainForm_;
            if (target && target->Handle() && IsWindowVisible(target->Handle()) && IsWindowEnabled(target->Handle()))
            {
                SetActiveWindow(target->Handle());
                return 0;
            }
        }
        break;
    case WM_CLOSE:
        if (app.mainForm_)
        {
            app.mainForm_->Close();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace gui
