// The error box over Win32: MessageBox with the error icon and OK.
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/internal/Native.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

namespace plimo::native {

void ShowErrorBox(const TErrorBox& Box) {
    // A box of the main window while it shows, so that it stays in front of it.
    HWND owner = nullptr;
    if (const TApplication* app = TApplication::Current(); app && app->MainForm())
        if (HWND h = app->MainForm()->Native().Handle; h && IsWindowVisible(h))
            owner = h;
    MessageBoxW(owner, WideFromUtf8(Box.Text).c_str(), WideFromUtf8(Box.Title).c_str(),
                MB_ICONERROR | MB_OK);
}

} // namespace plimo::native
