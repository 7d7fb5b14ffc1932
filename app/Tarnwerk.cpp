// Tarnwerk's main routine.
#include "app/Unit1.h"

#include "gui/SafeLoad.h"
#include "resource.h"

#include <cstdlib>
#include <memory>

// The C++ library's own terminate handler prints the demangled type of an uncaught exception to a
// console that a window program does not have, and brings a demangler and a printf along (a
// third of the exe). Every handler's error is caught by the application object anyway; whatever
// still escapes ends the program at once.
namespace __gnu_cxx
{
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // DLLs loaded by name come from the system folder only; then the help viewer, before any window.
    gui::HardenDllSearch();
    gui::HtmlHelpUnits::Load();

    gui::Application& application = gui::App();
    application.Initialize();
    application.SetTitle("Tarnwerk");
    application.SetIcon(IDI_TARNWERK);
    auto form = gui::MakeForm<TForm1>();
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
