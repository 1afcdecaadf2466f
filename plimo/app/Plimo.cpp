// The program's entry: the application object, the main window from its description, the loop.
#include "plimo/app/Frame.h"
#include "plimo/app/MainIcon.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/Register.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace plimo;

namespace {

bool Set(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value && *Value;
}

// Plimo places its own window, which Wayland does not let a program do: in a Wayland session it
// goes through the session's X server (XWayland), unless the user chose a Qt platform. Without
// an X display it says so and ends.
void PreferX11(const char* Argv0) {
    const char* Session = std::getenv("XDG_SESSION_TYPE");
    const bool Wayland =
        Set("WAYLAND_DISPLAY") || (Session && std::strcmp(Session, "wayland") == 0);
    if (Set("QT_QPA_PLATFORM") || !Wayland)
        return;
    if (!Set("DISPLAY")) {
        const char* Slash = Argv0 ? std::strrchr(Argv0, '/') : nullptr;
        std::fprintf(stderr,
                     "%s: Plimo places its own window, which Wayland does not allow; it needs "
                     "XWayland, but DISPLAY is not set\n",
                     Slash ? Slash + 1 : (Argv0 && *Argv0 ? Argv0 : "Plimo"));
        std::exit(1);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

} // namespace

int main(int argc, char** argv) {
    PreferX11(argc > 0 ? argv[0] : nullptr);
    TApplication App(argc, argv);
    try {
        // Each library's classes that the description may name.
        RegisterParamClasses();
        RegisterUiClasses();
        RegisterFrameClasses();
        App.SetIcon(MAINICON);
        App.CreateForm(FrameForm, FrameFormDescription, "Frame.form");
        return App.Run();
    } catch (...) {
        // A description that cannot be read: report it and start no window.
        App.HandleException(std::current_exception());
        return 1;
    }
}
