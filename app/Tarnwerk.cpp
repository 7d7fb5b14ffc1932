// Tarnwerk's main routine.
#include "app/Unit1.h"

#include "gui/SafeLoad.h"
#include "resource.h"

#include <memory>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // DLLs loaded by name come from the system folder only; then the help viewer, before any window.
    gui::HardenDllSearch();
    gui::HtmlHelpUnits::Load();

    gui::Application& application = gui::App();
    application.SetTitle("Tarnwerk");
    // A window that cannot be made leaves nothing to run: the user is told, and the program ends.
    if (const gui::Status started = application.Initialize(); !started.Ok())
    {
        application.ShowError(started.Message());
        gui::HtmlHelpUnits::Release();
        return 1;
    }
    application.SetIcon(IDI_TARNWERK);
    auto form = gui::MakeForm<TForm1>();
    if (!form->BuildStatus().Ok())
    {
        application.ShowError(form->BuildStatus().Message());
        form.reset();
        gui::HtmlHelpUnits::Release();
        return 1;
    }
    Form1 = form.get();
    Form1->Show();
    application.Run();
    // Closing the main window ended the loop: hide, FormDestroy, the window and its components.
    form.reset();
    Form1 = nullptr;
    // Every help window is closed by now, so the viewer can go.
    gui::HtmlHelpUnits::Release();
    return 0;
}
