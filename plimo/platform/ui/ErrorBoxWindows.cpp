// The error box over Win32: MessageBox with the error icon and OK, or a task dialog with the two
// choices of a refused close.
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/internal/Native.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

#include <commctrl.h>

#include <string>

namespace plimo::native {

namespace {

// The two choices, keeping the window open the default (Enter) and what Escape chooses, since it
// loses nothing. False when the system has no task dialog (common controls before version 6).
bool AskCloseAnyway(HWND Owner, const TErrorBox& Box, bool& Close) {
    using TTaskDialog = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    auto taskDialog = controls ? reinterpret_cast<TTaskDialog>(reinterpret_cast<void*>(
                                     GetProcAddress(controls, "TaskDialogIndirect")))
                               : nullptr;
    if (!taskDialog)
        return false;
    constexpr int keepId = 100, closeId = 101;
    const std::wstring title = WideFromUtf8(Box.Title), text = WideFromUtf8(Box.Text),
                       detail = WideFromUtf8(Box.Detail), keep = WideFromUtf8(KeepOpenCaption),
                       close = WideFromUtf8(CloseWithoutSavingCaption);
    const TASKDIALOG_BUTTON buttons[] = {{keepId, keep.c_str()}, {closeId, close.c_str()}};
    TASKDIALOGCONFIG c{};
    c.cbSize = sizeof c;
    c.hwndParent = Owner;
    c.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    c.pszWindowTitle = title.c_str();
    c.pszMainIcon = TD_ERROR_ICON;
    c.pszMainInstruction = text.c_str();
    c.pszContent = detail.empty() ? nullptr : detail.c_str();
    c.cButtons = 2;
    c.pButtons = buttons;
    c.nDefaultButton = keepId;
    int chosen = 0;
    if (FAILED(taskDialog(&c, &chosen, nullptr, nullptr)))
        return false;
    Close = chosen == closeId;
    return true;
}

} // namespace

TErrorBoxAnswer ShowErrorBox(const TErrorBox& Box) {
    // A box of the main window while it shows, so that it stays in front of it.
    HWND owner = nullptr;
    if (const TApplication* app = TApplication::Current(); app && app->MainForm())
        if (HWND h = app->MainForm()->Native().Handle; h && IsWindowVisible(h))
            owner = h;
    bool close = false;
    if (Box.OffersClose && AskCloseAnyway(owner, Box, close))
        return close ? TErrorBoxAnswer::CloseWithoutSaving : TErrorBoxAnswer::Ok;
    // Without a task dialog, the box that keeps the window open.
    std::string text = Box.Text;
    if (!Box.Detail.empty())
        text += "\n\n" + Box.Detail;
    MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(Box.Title).c_str(),
                MB_ICONERROR | MB_OK);
    return TErrorBoxAnswer::Ok;
}

} // namespace plimo::native
