// A bare Win32 window, "bare_window", of Plimo's designed size: what bench/startup-wine.sh times
// Plimo.exe's start beside under Wine. With --label ("bare_window_label") it shows one label in
// ＭＳ Ｐゴシック, 16 pixels, bold, and one text in ＭＳ Ｐ明朝, 24 pixels, bold italic, so that it
// sets up Plimo's two Japanese faces before it shows, as Plimo must. With --frame
// ("bare_window_frame", built as bare_frame_win32 with Plimo's manifest, for the same common
// controls) it is Plimo's window made directly: the same five labels, two sunken panels showing
// its path and that path with ".ini", text box and button, with the same texts, faces, sizes,
// styles, colour and places; no form description, no store, no file. Ends when it is closed.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

HWND edit = nullptr;

LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L) {
    if (Message == WM_CTLCOLOREDIT && reinterpret_cast<HWND>(L) == edit) {
        SetTextColor(reinterpret_cast<HDC>(W), RGB(0, 0, 255));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    if (Message == WM_CTLCOLORSTATIC || Message == WM_CTLCOLORBTN) {
        SetBkColor(reinterpret_cast<HDC>(W), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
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

HFONT Font(const wchar_t* Face, int Height, bool Bold, bool Italic) {
    LOGFONTW lf{};
    lf.lfHeight = -Height;
    lf.lfWeight = Bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = Italic;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::wcscpy(lf.lfFaceName, Face);
    return CreateFontIndirectW(&lf);
}

HWND Child(HWND Parent, const wchar_t* Class, const wchar_t* Text, DWORD Style, DWORD ExStyle,
           int Left, int Top, int Width, int Height, HFONT With) {
    HWND h = CreateWindowExW(ExStyle, Class, Text, WS_CHILD | WS_VISIBLE | Style, Left, Top, Width,
                             Height, Parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(With), FALSE);
    return h;
}

// A label sized to its caption, as Plimo's labels size themselves.
void Label(HWND Parent, const wchar_t* Caption, int Left, int Top, HFONT With) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, With);
    SIZE size{};
    GetTextExtentPoint32W(dc, Caption, static_cast<int>(std::wcslen(Caption)), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    Child(Parent, L"STATIC", Caption, SS_LEFT | SS_NOPREFIX, 0, Left, Top, size.cx + tm.tmOverhang,
          tm.tmHeight, With);
}

// Plimo's window's controls, as its description places them in its client area.
void Frame(HWND W) {
    HFONT gothic12 = Font(L"ＭＳ Ｐゴシック", 12, false, false);
    HFONT gothic16 = Font(L"ＭＳ Ｐゴシック", 16, true, false);
    HFONT bold12 = Font(L"ＭＳ Ｐゴシック", 12, true, false);
    HFONT mincho24 = Font(L"ＭＳ Ｐ明朝", 24, true, true);
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    const DWORD panel = SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX;
    Label(W, L"アプリケーションの実行ファイル名", 16, 16, gothic16);
    Label(W, L"アプリケーションのパラメータ保存ファイル名", 16, 104, gothic16);
    Label(W, L"ここに適当な文字を書き込んで下さい。", 16, 192, gothic16);
    Label(W, L"※ウィンドウの位置やサイズ、文字やフォントを適当に変更して終了すると", 16, 280,
          gothic12);
    Label(W, L"変更された内容がバラメータ保存ファイルに保存されます。", 16, 296, gothic12);
    Child(W, L"STATIC", path.c_str(), panel, WS_EX_STATICEDGE, 16, 48, 425, 33, gothic12);
    Child(W, L"STATIC", (path.substr(0, path.rfind(L'.')) + L".ini").c_str(), panel,
          WS_EX_STATICEDGE, 16, 136, 425, 33, gothic12);
    edit = Child(W, L"EDIT", L"東京都特許許可局", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT,
                 WS_EX_CLIENTEDGE, 16, 224, 425, 32, mincho24);
    Child(W, L"BUTTON", L"フォント", WS_TABSTOP | BS_PUSHBUTTON, 0, 320, 184, 75, 25, bold12);
}

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR CommandLine, int Show) {
    const bool label = std::wcsstr(CommandLine, L"--label") != nullptr;
    const bool frame = std::wcsstr(CommandLine, L"--frame") != nullptr;
    WNDCLASSW c{};
    c.lpfnWndProc = Procedure;
    c.hInstance = Instance;
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = L"BareWindow";
    RegisterClassW(&c);
    // The frame as Plimo's: its controls clipped, Tab among them.
    const wchar_t* title = frame   ? L"bare_window_frame"
                           : label ? L"bare_window_label"
                                   : L"bare_window";
    HWND w = CreateWindowExW(frame ? WS_EX_CONTROLPARENT : 0, c.lpszClassName, title,
                             WS_OVERLAPPEDWINDOW | (frame ? WS_CLIPCHILDREN : 0), 193, 126, 465,
                             355, nullptr, nullptr, Instance, nullptr);
    if (label) {
        Text(w, L"ＭＳ Ｐゴシック", 16, false, L"アプリケーションの実行ファイル名", 16);
        Text(w, L"ＭＳ Ｐ明朝", 24, true, L"東京都特許許可局", 224);
    }
    if (frame) {
        Frame(w);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
    }
    ShowWindow(w, Show);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
