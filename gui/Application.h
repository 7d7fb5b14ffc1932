// The application object: title, the hidden application window that carries the taskbar button
// and owns every form, the message loop with the dialog keyboard, the main form, modal showing,
// the help handler, and the one error box of the program.
#pragma once

#include "gui/HelpSystem.h"
#include "gui/Win32.h"

#include <string>

namespace gui
{

class Form;

class Application : public HelpSystemHost
{
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() override;

    // The common controls and the application window. Idempotent; a failure comes back as the
    // status (and the next call tries again).
    Status Initialize();
    // COM on this thread (the GIF decoder, the shell), ended with the application object. Not
    // part of the start: called where it is first needed. Idempotent.
    void InitializeCom();

    // The text of the taskbar button and the caption of the error boxes.
    void SetTitle(const std::string& title);
    // The icon of the taskbar button, an icon resource of the program. Without it (no such
    // resource) the button keeps Windows' default icon: nobody could do more about it.
    void SetIcon(int resourceId);
    // The application window (owner of every form).
    HWND Handle() const { return window_; }

    // The first form created; closing it ends the message loop.
    Form* MainForm() const { return mainForm_; }

    // Runs the message loop until Terminate (closing the main form).
    void Run();
    // One message: the active form's own keys, then the dialog keyboard (Tab, Shift+Tab, Alt with
    // an accelerator), then TranslateMessage/DispatchMessage.
    void ProcessMessage(MSG& message);
    void Terminate();

    // Disables every other window of the application, shows `form`, runs the message loop until
    // its modal result is set (or the application terminates), enables the others again, hides
    // `form` and returns the result.
    int ShowModal(Form& form);

    // The error box, shown by the handler that meets a failure the user must be told of (never by
    // paint code): MessageBoxA(active form, ErrorText(message), title, MB_ICONSTOP | MB_OK). The
    // program goes on afterwards.
    void ShowError(const std::string& message);
    // `message` with a period appended when its last byte sorts after "." (an empty one stays empty).
    static std::string ErrorText(const std::string& message);

    // HelpSystemHost
    HelpSystem* SetHelpSystem(HelpSystem* handler) override;
    HelpSystem* CurrentHelpSystem() const override { return helpSystem_; }

    // Called by the forms.
    void FormCreated(Form& form);
    void FormActivated(Form& form, bool active);
    void FormDestroyed(Form& form);

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    // Handles messages until the form has a modal result or the loop is to end.
    void RunModalLoop(Form& form);

    HWND window_ = nullptr;
    std::string title_;
    Form* mainForm_ = nullptr;
    Form* activeForm_ = nullptr;
    HelpSystem* helpSystem_ = nullptr;
    bool terminated_ = false;
    bool comInitialized_ = false;
};

// The one application object.
Application& App();

} // namespace gui
