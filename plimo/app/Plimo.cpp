// The program's entry: the application object, the main window from its description, the loop.
#include "plimo/app/Frame.h"
#include "plimo/app/MainIcon.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/Register.h"

using namespace plimo;

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    try {
        // Each library's classes that the description may name.
        RegisterParamClasses();
        RegisterUiClasses();
        RegisterFrameClasses();
        app.SetIcon(MAINICON);
        app.CreateForm(FrameForm, FrameFormDescription, "Frame.form");
        return app.Run();
    } catch (...) {
        // A description that cannot be read: report it and start no window.
        app.HandleException(std::current_exception());
        return 1;
    }
}
