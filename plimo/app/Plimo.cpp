// The program's entry: the application object, the main window from its description, the loop.
#include "plimo/app/Frame.h"
#include "plimo/app/MainIcon.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/Register.h"

#include <cstdlib>
#include <cstring>

using namespace plimo;

namespace {

bool Set(const char* Name) {
    const char* value = std::getenv(Name);
    return value && *value;
}

// Plimo places its own window, which Wayland does not let a program do: in a Wayland session it
// goes through the session's X server (XWayland), unless the user chose a Qt platform. Without
// an X display it runs on Wayland, where the compositor places the window and the program
// keeps its size and state.
void PreferX11() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland =
        Set("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
    if (Set("QT_QPA_PLATFORM") || !wayland)
        return;
    setenv("QT_QPA_PLATFORM", Set("DISPLAY") ? "xcb" : "wayland", 1);
}

} // namespace

int main(int argc, char** argv) {
    PreferX11();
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
