// The application object over Win32: the show request, the message loop, the session's end and
// the icon.
#include "plimo/platform/ui/Application.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace plimo {

// The application's own window, as the taskbar sees it: a window of no size, bearing the title
// and the icon, that owns the forms, so that the taskbar's entry is the application's rather
// than the main form's; minimising the main form minimises it, which hides the forms, and
// restoring it from the taskbar shows them again.
class TNativeApplication {
public:
    ~TNativeApplication() {
        if (Window)
            DestroyWindow(Window); // after the forms it owns
        for (HICON i : {Icon, SmallIcon})
            if (i)
                DestroyIcon(i);
    }

    void CreateWindow_(const AnsiString& Title) {
        static const wchar_t* const name = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = Procedure;
            c.hInstance = GetModuleHandleW(nullptr);
            c.lpszClassName = L"PlimoApplication";
            RegisterClassExW(&c);
            return c.lpszClassName;
        }();
        std::wstring title;
        try {
            title = native::Wide(Title);
        } catch (const Exception&) {
        }
        // No caption: nothing of it shows, where a window manager would frame it (Wine's).
        Window = CreateWindowExW(
            0, name, title.c_str(), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
            GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
            nullptr, GetModuleHandleW(nullptr), nullptr);
    }

    static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L) {
        TApplication* app = TApplication::Current();
        TForm* main = app && app->FNative->Window == Window ? app->MainForm() : nullptr;
        if (Message == WM_CLOSE && !main)
            return 0; // its destruction would take the forms it owns with it
        if (!main)
            return DefWindowProcW(Window, Message, W, L);
        const HWND form = main->Native().Handle;
        try {
            switch (Message) {
            case WM_CLOSE: // the taskbar's Close
                main->Close();
                return 0;
            case WM_SIZE:
                // Back from the taskbar, once the restore is done (a state asked for in its
                // midst is lost under Wine).
                if (W == SIZE_MINIMIZED)
                    app->FNative->Iconic = true;
                else if (std::exchange(app->FNative->Iconic, false))
                    PostMessageW(Window, Restored, 0, 0);
                break;
            case native::ShowApplicationEntry:
                if (!IsWindowVisible(Window))
                    ShowWindow(Window, SW_SHOWNOACTIVATE);
                return 0;
            case Restored:
                if (!IsIconic(Window))
                    TFormWindow::ApplicationRestored(*main);
                return 0;
            case WM_SETFOCUS: // activated from the taskbar: the main form takes it
                if (IsWindowVisible(form) && IsWindowEnabled(form)) {
                    SetFocus(form);
                    return 0;
                }
                break;
            default: // the session's questions are the main form's to answer
                break;
            }
        } catch (...) {
            app->HandleException(std::current_exception());
            return 0;
        }
        return DefWindowProcW(Window, Message, W, L);
    }

    // Log-off or shut-down asks: every form's close question, errors shown; no when one
    // refuses.
    static bool QueryEndSession(TApplication& App) {
        bool agreed = true;
        RunHandler([&] {
            for (auto& f : App.FForms)
                if (!f.Form->SessionCloseQuery([] { return true; })) {
                    agreed = false;
                    break;
                }
        });
        return agreed;
    }

    static HICON IconOf(const TApplication& App, bool Small) {
        return Small ? App.FNative->SmallIcon : App.FNative->Icon;
    }
    static HWND WindowOf(const TApplication& App) { return App.FNative->Window; }

    static constexpr UINT Restored = WM_APP + 1;

    HWND Window = nullptr;
    bool Iconic = false; // minimised, as the last WM_SIZE told
    HICON Icon = nullptr;
    HICON SmallIcon = nullptr;
};

namespace {

// An icon of Size pixels from an XPM picture of one character a pixel: its colours as
// "#RRGGBB", or None for what shows through. nullptr for a picture it cannot read.
HICON IconFromXpm(const char* const* Xpm, int Size) {
    int width = 0, height = 0, colors = 0, perPixel = 0;
    if (!Xpm || std::sscanf(Xpm[0], "%d %d %d %d", &width, &height, &colors, &perPixel) != 4 ||
        perPixel != 1 || width <= 0 || height <= 0 || colors <= 0 || colors > 256)
        return nullptr;
    std::uint32_t table[256] = {};
    bool clear[256] = {};
    for (int i = 1; i <= colors; ++i) {
        const char* line = Xpm[i];
        auto key = static_cast<unsigned char>(line[0]);
        const char* c = std::strstr(line + 1, " c ");
        if (!c)
            return nullptr;
        c += 3;
        if (*c == '#')
            table[key] = 0xFF000000u | static_cast<std::uint32_t>(std::strtoul(c + 1, nullptr, 16));
        else
            clear[key] = true;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Size) *
                                      static_cast<std::size_t>(Size));
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const int sx = x * width / Size, sy = y * height / Size;
            auto key = static_cast<unsigned char>(Xpm[1 + colors + sy][sx]);
            pixels[static_cast<std::size_t>(y * Size + x)] = clear[key] ? 0 : table[key];
        }
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = Size;
    h.bV5Height = -Size; // top down
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP color =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!color)
        return nullptr;
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
    HBITMAP mask = CreateBitmap(Size, Size, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// The title from the executable's path, else none.
AnsiString TitleOfThisProgram(const TCustomApplication& App) {
    try {
        return TApplication::TitleOf(App.ExeName());
    } catch (const Exception&) {
        return {};
    }
}

} // namespace

namespace native {

bool QueryEndSession() {
    TApplication* app = TApplication::Current();
    return !app || TNativeApplication::QueryEndSession(*app);
}

// The session ends: the program stops without asking its forms again.
void EndSession() {
    if (TApplication* app = TApplication::Current())
        app->Terminate();
}

HICON ApplicationIcon(bool Small) {
    const TApplication* app = TApplication::Current();
    return app ? TNativeApplication::IconOf(*app, Small) : nullptr;
}

HWND ApplicationWindow() {
    const TApplication* app = TApplication::Current();
    return app ? TNativeApplication::WindowOf(*app) : nullptr;
}

} // namespace native

TApplication::TApplication(int&, char**) : FNative(std::make_unique<TNativeApplication>()) {
    FCurrent = this;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
    // A shortcut set to "maximised" or "minimised", or a starter that asks for a state.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (startup.dwFlags & STARTF_USESHOWWINDOW)
        FShowCmd = startup.wShowWindow;
    FTitle = TitleOfThisProgram(*this);
    FNative->CreateWindow_(FTitle);
}

TApplication::~TApplication() {
    DestroyForms();
    FCurrent = nullptr;
}

int TApplication::RunMainForm() {
    FMainForm->Show();
    FRunning = true;
    MSG message{};
    int result = 0;
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            result = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0)
            break;
        // Tab and the arrows move between a form's controls.
        HWND top = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (top && dynamic_cast<TForm*>(native::ControlOf(top)) && IsDialogMessageW(top, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    FRunning = false;
    return result;
}

void TApplication::Terminate() {
    if (FRunning)
        PostQuitMessage(0);
}

void TApplication::SetIcon(const char* const* Xpm) {
    FNative->Icon = IconFromXpm(Xpm, GetSystemMetrics(SM_CXICON));
    FNative->SmallIcon = IconFromXpm(Xpm, GetSystemMetrics(SM_CXSMICON));
    std::vector<HWND> windows{FNative->Window};
    for (auto& f : FForms)
        windows.push_back(f.Form->Native().Handle);
    for (HWND h : windows) {
        SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FNative->Icon));
        SendMessageW(h, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(FNative->SmallIcon));
    }
}

} // namespace plimo
