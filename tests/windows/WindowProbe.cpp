// What the end-to-end scenarios under Wine ask of Windows itself, as a user's tools would:
//   window_probe rect TITLE         the outer bounds and state of the top-level window TITLE as
//                                   Windows reports them: "LEFT TOP WIDTH HEIGHT STATE", STATE 0
//                                   normal, 1 minimised (or its owner), 2 maximised; status 1
//                                   when there is none
//   window_probe start SHOW PROGRAM starts PROGRAM with the show request SHOW (as a shortcut set
//                                   to "maximised" or "minimised" does) and ends with its status
//   window_probe dialog-control ID  the centre "X Y" on the screen of the control ID of the
//                                   visible dialog box (the font dialog's strike-out box, say),
//                                   for a click there; status 1 when there is none
//   window_probe text TITLE         the text of the text box (the EDIT) in TITLE's window, in
//                                   UTF-8; status 1 when there is none
//   window_probe endsession TITLE   asks TITLE's window whether the session may end, as a log-off
//                                   does; prints "yes" or "no", and ends the session for it
//                                   after a yes
//   window_probe children TITLE     the child windows of TITLE's window in their order, the order
//                                   a screen reader reads them in: "CLASS TEXT" a line, TEXT in
//                                   UTF-8
//   window_probe scrollbars TITLE   which scroll bars TITLE's window shows: "H" across, "V" down,
//                                   "-" for one that does not show, as "H-"
//   window_probe taskbar TITLE      the entries the taskbar gives the program of TITLE's window,
//                                   by Windows' rule (a visible top-level window that is not a
//                                   tool window and has no owner, or asks for one): its text a
//                                   line, in UTF-8, with " (minimised)" for a minimised one
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND FindTopLevel(const wchar_t* Title) {
    return FindWindowW(nullptr, Title);
}

int Rect(const wchar_t* Title) {
    HWND w = FindTopLevel(Title);
    if (!w)
        return 1;
    RECT r;
    if (!GetWindowRect(w, &r))
        return 1;
    // A window whose owner is minimised is minimised with it: a program's main window waits so
    // while the program's entry in the taskbar is minimised.
    HWND owner = GetWindow(w, GW_OWNER);
    int state = IsIconic(w) || (owner && IsIconic(owner)) ? 1 : IsZoomed(w) ? 2 : 0;
    if (state == 1) {
        // Minimised, the bounds it comes back to; kept in workspace coordinates, which match
        // the screen's without a taskbar.
        WINDOWPLACEMENT p{};
        p.length = sizeof p;
        GetWindowPlacement(w, &p);
        r = p.rcNormalPosition;
    }
    std::printf("%ld %ld %ld %ld %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top, state);
    return 0;
}

int Start(int Show, const wchar_t* Program) {
    STARTUPINFOW s{};
    s.cb = sizeof s;
    s.dwFlags = STARTF_USESHOWWINDOW;
    s.wShowWindow = static_cast<WORD>(Show);
    PROCESS_INFORMATION p{};
    std::wstring line = L"\"" + std::wstring(Program) + L"\"";
    if (!CreateProcessW(Program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &s,
                        &p)) {
        std::fprintf(stderr, "window_probe: CreateProcess failed: %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(p.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(p.hProcess, &status);
    CloseHandle(p.hThread);
    CloseHandle(p.hProcess);
    return static_cast<int>(status);
}

int DialogControl(int Id) {
    HWND dialog = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32770", nullptr))
        if (IsWindowVisible(w)) {
            dialog = w;
            break;
        }
    HWND control = dialog ? GetDlgItem(dialog, Id) : nullptr;
    RECT r;
    if (!control || !GetWindowRect(control, &r))
        return 1;
    std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return 0;
}

// The first EDIT among a window's children, at any depth.
BOOL CALLBACK FindEdit(HWND Child, LPARAM Found) {
    wchar_t name[16];
    if (GetClassNameW(Child, name, 16) && _wcsicmp(name, L"EDIT") == 0) {
        *reinterpret_cast<HWND*>(Found) = Child;
        return FALSE;
    }
    return TRUE;
}

int Text(const wchar_t* Title) {
    HWND w = FindTopLevel(Title);
    HWND edit = nullptr;
    if (w)
        EnumChildWindows(w, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (!edit)
        return 1;
    // Of another process's control, GetWindowText gives only a caption: the message gives
    // the text.
    const auto length = SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                            static_cast<int>(bytes.size()), nullptr, nullptr)));
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int EndSession(const wchar_t* Title) {
    HWND w = FindTopLevel(Title);
    if (!w)
        return 1;
    LRESULT yes = SendMessageW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    std::printf("%s\n", yes ? "yes" : "no");
    std::fflush(stdout);
    if (yes)
        SendMessageW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return 0;
}

std::string Utf8(const std::wstring& Text);

int Children(const wchar_t* Title) {
    HWND w = FindTopLevel(Title);
    if (!w)
        return 1;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t name[64] = L"";
        GetClassNameW(c, name, 64);
        // Asked of the window, as a screen reader asks: GetWindowText reads no text box of
        // another program.
        std::wstring text(static_cast<std::size_t>(SendMessageW(c, WM_GETTEXTLENGTH, 0, 0)) + 1,
                          L'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(c, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        const std::string line = Utf8(std::wstring(name) + L" " + text + L"\n");
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

int ScrollBars(const wchar_t* Title) {
    HWND w = FindTopLevel(Title);
    if (!w)
        return 1;
    const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
    std::printf("%c%c\n", style & WS_HSCROLL ? 'H' : '-', style & WS_VSCROLL ? 'V' : '-');
    return 0;
}

std::string Utf8(const std::wstring& Text) {
    std::string utf8(Text.size() * 4, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

int Taskbar(const wchar_t* Title) {
    HWND w = FindTopLevel(Title);
    if (!w)
        return 1;
    struct TSearch {
        DWORD Process;
        std::string Lines;
    } search{0, {}};
    GetWindowThreadProcessId(w, &search.Process);
    EnumWindows(
        [](HWND Window, LPARAM Data) -> BOOL {
            auto& s = *reinterpret_cast<TSearch*>(Data);
            DWORD process = 0;
            GetWindowThreadProcessId(Window, &process);
            const LONG_PTR ex = GetWindowLongPtrW(Window, GWL_EXSTYLE);
            if (process != s.Process || !IsWindowVisible(Window) ||
                !(ex & WS_EX_APPWINDOW ||
                  (!GetWindow(Window, GW_OWNER) && !(ex & WS_EX_TOOLWINDOW))))
                return TRUE;
            wchar_t text[256] = L"";
            GetWindowTextW(Window, text, 256);
            s.Lines += Utf8(text) + (IsIconic(Window) ? " (minimised)" : "") + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    std::fwrite(search.Lines.data(), 1, search.Lines.size(), stdout);
    return 0;
}

} // namespace

int wmain(int Argc, wchar_t** Argv) {
    if (Argc == 3 && std::wcscmp(Argv[1], L"rect") == 0)
        return Rect(Argv[2]);
    if (Argc == 4 && std::wcscmp(Argv[1], L"start") == 0)
        return Start(_wtoi(Argv[2]), Argv[3]);
    if (Argc == 3 && std::wcscmp(Argv[1], L"dialog-control") == 0)
        return DialogControl(_wtoi(Argv[2]));
    if (Argc == 3 && std::wcscmp(Argv[1], L"text") == 0)
        return Text(Argv[2]);
    if (Argc == 3 && std::wcscmp(Argv[1], L"endsession") == 0)
        return EndSession(Argv[2]);
    if (Argc == 3 && std::wcscmp(Argv[1], L"children") == 0)
        return Children(Argv[2]);
    if (Argc == 3 && std::wcscmp(Argv[1], L"scrollbars") == 0)
        return ScrollBars(Argv[2]);
    if (Argc == 3 && std::wcscmp(Argv[1], L"taskbar") == 0)
        return Taskbar(Argv[2]);
    std::fprintf(
        stderr,
        "usage: window_probe rect TITLE | start SHOW PROGRAM | dialog-control ID | "
        "text TITLE | endsession TITLE | children TITLE | scrollbars TITLE | taskbar TITLE\n");
    return 2;
}
