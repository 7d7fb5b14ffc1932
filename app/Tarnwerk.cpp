// Tarnwerk's main routine.
#include "app/Unit1.h"

#include "resource.h"

#include <memory>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    gui::Application& application = gui::App();
    application.Initialize();
    application.SetTitle("Tarnwerk");
    application.SetIcon(IDI_TARNWERK);
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    Form1->Show();
    application.Run();
    // Closing the main window ended the loop: hide, FormDestroy, the window and its components.
    form.reset();
    Form1 = nullptr;
    return 0;
}
