// A bare Win32 window, "bare_window", of Plimo's designed size: what bench/startup-wine.sh times
// Plimo.exe's start beside under Wine. With --label ("bare_window_label") it shows one label in
// ＭＳ Ｐゴシック, 16 pixels, bold, and one text in ＭＳ Ｐ明朝, 24 pixels, bold italic, so that it
// sets up Plimo's two Japanese faces before it shows, as Plimo must. Ends when it is closed.
#include <windows.h>

#include <cwchar>

namespace {

LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L) {
    if (Message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(Window, Message, W, L);
}

} // namespace

HWND Text(HWND Parent, const wchar_t* Face, int Height, bool Italic, const wchar_t* Caption,
          int Top) {
    LOGFONTW lf{};
    lf.lfHeight = -Height;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = Italic;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::wcscpy(lf.lfFaceName, Face);
    HWND label = CreateWindowExW(0, L"STATIC", Caption, WS_CHILD | WS_VISIBLE, 16, Top, 425, 32,
                                 Parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(CreateFontIndirectW(&lf)), TRUE);
    // Measured, as a label that sizes itself to its caption is.
    HDC dc = GetDC(label);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size;
    GetTextExtentPoint32W(dc, Caption, static_cast<int>(std::wcslen(Caption)), &size);
    ReleaseDC(label, dc);
    return label;
}

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR CommandLine, int Show) {
    const bool label = std::wcsstr(CommandLine, L"--label") != nullptr;
    WNDCLASSW c{};
    c.lpfnWndProc = Procedure;
    c.hInstance = Instance;
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = L"BareWindow";
    RegisterClassW(&c);
    HWND w = CreateWindowExW(0, c.lpszClassName, label ? L"bare_window_label" : L"bare_window",
                             WS_OVERLAPPEDWINDOW, 193, 126, 465, 355, nullptr, nullptr, Instance,
                             nullptr);
    if (label) {
        Text(w, L"ＭＳ Ｐゴシック", 16, false, L"アプリケーションの実行ファイル名", 16);
        Text(w, L"ＭＳ Ｐ明朝", 24, true, L"東京都特許許可局", 224);
    }
    ShowWindow(w, Show);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
