// The form over Win32: a top-level window, placed by Windows' own placement (the outer bounds,
// and while maximised or minimised those it comes back to) and driven by its window procedure.
#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/internal/NativeWindows.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace plimo {

namespace native {
// The application's side for the form's window procedure (ApplicationWindows.cpp).
bool QueryEndSession();
void EndSession();
HICON ApplicationIcon(bool Small);
} // namespace native

namespace {

// A window's normal position is kept in workspace coordinates: relative to the work area of its
// monitor, which a taskbar at the top or the left moves away from the screen's corner.
POINT WorkspaceOffset(const RECT& Near) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR m = MonitorFromRect(&Near, MONITOR_DEFAULTTONEAREST);
    if (!m || !GetMonitorInfoW(m, &mi))
        return {0, 0};
    return {mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top};
}

RECT RectOf(const TBounds& B) {
    return {B.Left, B.Top, B.Left + B.Width, B.Top + B.Height};
}

TBounds BoundsOf(const RECT& R) {
    return {R.left, R.top, R.right - R.left, R.bottom - R.top};
}

RECT WorkspaceFromScreen(const TBounds& B) {
    RECT r = RectOf(B);
    POINT o = WorkspaceOffset(r);
    OffsetRect(&r, -o.x, -o.y);
    return r;
}

BOOL CALLBACK CollectWorkArea(HMONITOR Monitor, HDC, LPRECT, LPARAM Areas) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(Monitor, &mi))
        reinterpret_cast<std::vector<TBounds>*>(Areas)->push_back(BoundsOf(mi.rcWork));
    return TRUE;
}

// Places a window that came back from maximised at its normal bounds; shows a window for the
// first time once it is restored after a minimised start.
constexpr UINT PlaceNormal = WM_APP + 1;
constexpr UINT ShowFirst = WM_APP + 2;

// The main form's minimised state is the application's: its window goes to the taskbar and
// hides the forms it owns (Wine hides them only for a minimise of the active owner, so they are
// hidden here). Nullptr for another form, which minimises itself.
HWND ApplicationToMinimize(const TForm& Form) {
    const TApplication* app = TApplication::Current();
    return app && app->MainForm() == &Form ? native::ApplicationWindow() : nullptr;
}

void MinimizeApplication(HWND Application, int Show) {
    ShowOwnedPopups(Application, FALSE);
    ShowWindow(Application, Show);
}

int ShowCommandOf(TWindowState State) {
    switch (State) {
    case TWindowState::wsMaximized:
        return SW_SHOWMAXIMIZED;
    case TWindowState::wsMinimized:
        return SW_SHOWMINNOACTIVE;
    case TWindowState::wsNormal:
        break;
    }
    return SW_SHOWNORMAL;
}

} // namespace

namespace native {

const wchar_t* FormClassName() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.style = CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = TFormWindow::Procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.hbrBackground = nullptr; // the form paints its colour
        c.lpszClassName = L"PlimoForm";
        RegisterClassExW(&c);
        return c.lpszClassName;
    }();
    return name;
}

} // namespace native

bool ProgramPlacesWindows() {
    return true;
}

// TFormWindow

TFormWindow::TFormWindow(TForm& Form) : FForm(Form) {
    // Owned by the application's window, which bears the taskbar's entry.
    Handle =
        CreateWindowExW(WS_EX_CONTROLPARENT, native::FormClassName(), L"",
                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                        240, native::ApplicationWindow(), nullptr, GetModuleHandleW(nullptr), this);
    if (!Handle)
        throw Exception("The form's window could not be created");
}

TFormWindow::~TFormWindow() {
    if (Handle && IsWindow(Handle)) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
}

LRESULT CALLBACK TFormWindow::Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L) {
    if (Message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(L);
        SetWindowLongPtrW(Window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TFormWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(Window, Message, W, L);
    // Nothing unwinds through the system's dispatch: what a handler raised is shown.
    try {
        if (!self->Handle)
            self->Handle = Window;
        return self->Handle_(Message, W, L);
    } catch (...) {
        if (TApplication* app = TApplication::Current())
            app->HandleException(std::current_exception());
        return DefWindowProcW(Window, Message, W, L);
    }
}

void TFormWindow::SetScrollBar(int Bar, bool Shown, int Extent, int View) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = Shown ? Extent - 1 : 0;
    si.nPage = Shown ? static_cast<UINT>(std::max(View, 0)) : 0;
    if (!Shown) {
        si.fMask |= SIF_POS;
        si.nPos = 0;
    }
    SetScrollInfo(Handle, Bar, &si, TRUE);
    ShowScrollBar(Handle, Bar, Shown);
    ScrollClient(); // a range that shrank moves the position
}

// The controls follow the scroll bars' positions.
void TFormWindow::ScrollClient() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    TNativeControl& n = FForm.Native();
    const int x = GetScrollInfo(Handle, SB_HORZ, &si) ? si.nPos : 0;
    const int y = GetScrollInfo(Handle, SB_VERT, &si) ? si.nPos : 0;
    if (x == n.ScrollX && y == n.ScrollY)
        return;
    n.ScrollX = x;
    n.ScrollY = y;
    for (const TControl* c : FForm.Controls())
        native::Place(*c);
    InvalidateRect(Handle, nullptr, TRUE);
}

// A request of a scroll bar (SB_LINEUP and the rest), or a number of lines from the wheel.
void TFormWindow::Scroll(int Bar, int Request, int Lines) {
    constexpr int line = 8; // pixels a line
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(Handle, Bar, &si))
        return;
    int pos = si.nPos;
    const int page = static_cast<int>(si.nPage);
    switch (Request) {
    case SB_LINEUP:
        pos -= line * Lines;
        break;
    case SB_LINEDOWN:
        pos += line * Lines;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = si.nTrackPos;
        break;
    case SB_TOP:
        pos = si.nMin;
        break;
    case SB_BOTTOM:
        pos = si.nMax;
        break;
    default:
        return;
    }
    si.fMask = SIF_POS;
    si.nPos = pos; // the system keeps it within the range less the page
    SetScrollInfo(Handle, Bar, &si, TRUE);
    ScrollClient();
}

LRESULT TFormWindow::Handle_(UINT Message, WPARAM W, LPARAM L) {
    TApplication* app = TApplication::Current();
    const bool isMain = app && app->MainForm() == &FForm;
    switch (Message) {
    case WM_CLOSE:
        Closed = FForm.FClosingWithoutSaving || FForm.CloseQuery();
        if (Closed) {
            ShowWindow(Handle, SW_HIDE);
            if (isMain)
                app->Terminate();
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((W & 0xFFF0) == SC_MINIMIZE)
            if (HWND application = ApplicationToMinimize(FForm)) {
                MinimizeApplication(application, SW_MINIMIZE); // WindowState stays as it was
                return 0;
            }
        break;
    case WM_QUERYENDSESSION:
        return !isMain || native::QueryEndSession() ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (W && isMain)
            native::EndSession();
        return 0;
    case WM_SIZE: {
        const bool wasMaximized = FForm.FWindowState == TWindowState::wsMaximized;
        switch (W) {
        case SIZE_MAXIMIZED:
            if (IsWindowVisible(Handle))
                FForm.FWindowState = TWindowState::wsMaximized;
            break;
        case SIZE_RESTORED:
            // What the window shows, not the steps of our own placement while it is hidden
            // (Wine reports a window shown minimised as restored first).
            if (IsWindowVisible(Handle) && !IsIconic(Handle))
                FForm.FWindowState = TWindowState::wsNormal;
            break;
        default: // minimised by the user: the state stays the one it comes back to
            break;
        }
        // Back from maximised or minimised, the window returns to its normal bounds, as Windows
        // places it; under Wine the X window manager places a window that was first mapped
        // maximised or minimised.
        // Once the restore is done: a move in its midst is lost under Wine.
        if (W == SIZE_RESTORED && (wasMaximized || Iconic) && IsWindowVisible(Handle)) {
            RestoreTries = 3;
            RestoredAt = GetTickCount();
            PostMessageW(Handle, PlaceNormal, 0, 0);
        }
        Iconic = W == SIZE_MINIMIZED;
        // Restored after a minimised start: now it is shown, once the restore is done, so that
        // what OnShow restores (a maximised state, say) is not lost in its midst under Wine.
        if (W != SIZE_MINIMIZED && !FForm.FShown && IsWindowVisible(Handle))
            PostMessageW(Handle, ShowFirst, 0, 0);
        FForm.UpdateClientExtent();
        break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (L) // a scroll bar control's, not the window's own
            break;
        Scroll(Message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(W));
        return 0;
    case WM_MOUSEWHEEL:
        if (GetWindowLongPtrW(Handle, GWL_STYLE) & WS_VSCROLL) {
            WheelDelta += GET_WHEEL_DELTA_WPARAM(W);
            const int notches = WheelDelta / WHEEL_DELTA;
            WheelDelta -= notches * WHEEL_DELTA;
            if (notches)
                Scroll(SB_VERT, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 3 * std::abs(notches));
            return 0;
        }
        break;
    case ShowFirst:
        if (!FForm.FShown)
            FForm.DoShow();
        return 0;
    case PlaceNormal:
        if (IsWindowVisible(Handle) && !IsIconic(Handle) && !IsZoomed(Handle) && Restoring()) {
            const TBounds& b = FForm.FGeometry.Normal;
            RECT r;
            if (GetWindowRect(Handle, &r) && BoundsOf(r) != b) {
                --RestoreTries;
                SetWindowPos(Handle, nullptr, b.Left, b.Top, b.Width, b.Height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        return 0;
    case WM_EXITSIZEMOVE:
        RestoreTries = 0; // the user has moved it
        [[fallthrough]];
    case WM_MOVE:
        // Where the user leaves the window in the normal state is where it comes back to; in the
        // moment after a restore, a move elsewhere is the window manager's placement, which
        // the window is taken back from.
        if (IsWindowVisible(Handle) && !IsIconic(Handle) && !IsZoomed(Handle) &&
            FForm.FWindowState == TWindowState::wsNormal) {
            RECT r;
            if (!GetWindowRect(Handle, &r))
                break;
            if (!Restoring())
                FForm.FGeometry.Normal = BoundsOf(r);
            else if (BoundsOf(r) != FForm.FGeometry.Normal)
                PostMessageW(Handle, PlaceNormal, 0, 0);
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(W) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(Handle, focus))
                Focus = focus;
        } else if (!HIWORD(W)) {
            if (!FForm.FActivated)
                FForm.Activated();
            else if (Focus && IsWindow(Focus))
                SetFocus(Focus);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(W) == BN_CLICKED && L)
            if (auto* button = dynamic_cast<TButton*>(native::ControlOf(reinterpret_cast<HWND>(L))))
                button->Click();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        auto* dc = reinterpret_cast<HDC>(W);
        TControl* control = native::ControlOf(reinterpret_cast<HWND>(L));
        if (!control)
            break;
        const TNativeControl& n = control->Native();
        const TNativeControl& back = n.OwnBack ? n : FForm.Native();
        SetTextColor(dc, n.TextColor);
        SetBkColor(dc, back.BackColor);
        if (back.Brush)
            return reinterpret_cast<LRESULT>(back.Brush);
        break;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(Handle, &r);
        FillRect(reinterpret_cast<HDC>(W), &r,
                 FForm.Native().Brush ? FForm.Native().Brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    default:
        break;
    }
    return DefWindowProcW(Handle, Message, W, L);
}

// The application restored from the taskbar shows its main form again (the system shows the
// forms it hid), and a main form that waited minimised, never shown or minimised by its
// WindowState, is shown normal.
void TFormWindow::ApplicationRestored(TForm& Form) {
    HWND h = Form.FWindow->Handle;
    if (Form.FWindowState == TWindowState::wsMinimized)
        Form.FWindowState = TWindowState::wsNormal;
    if (!IsWindowVisible(h))
        Form.Show();
    else
        SetForegroundWindow(h);
}

// TForm

TForm::TForm(TComponent* AOwner)
    : TControl(AOwner), FGeometryHolder(std::make_unique<TFormGeometry>()),
      FGeometry(*FGeometryHolder) {
    FWindow = std::make_unique<TFormWindow>(*this);
    Native().Handle = FWindow->Handle;
    native::SetControlOf(FWindow->Handle, this);
    if (HICON icon = native::ApplicationIcon(false))
        SendMessageW(FWindow->Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    if (HICON icon = native::ApplicationIcon(true))
        SendMessageW(FWindow->Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetColor(clBtnFace);
    FontChanged();
}

TForm::~TForm() {
    // The controls go while the window they sit in is still there.
    DestroyComponents();
    GetFont().OnChange = nullptr;
    Native().Handle = nullptr; // the form's window is the TFormWindow's to destroy
    FWindow.reset();
}

bool TForm::Visible() const {
    return FWindow && IsWindowVisible(FWindow->Handle);
}

// A text box takes the focus with its whole text selected.
void TForm::FocusFirstStop(TControl& Stop) {
    SetFocus(Stop.Native().Handle);
    if (auto* edit = dynamic_cast<TEdit*>(&Stop); edit && edit->GetAutoSelect())
        SendMessageW(Stop.Native().Handle, EM_SETSEL, 0, -1);
}

// The child windows' order is what a screen reader reads, a text box named by the caption
// right before it, and what the dialog manager's Tab follows: the stops are in their order in it.
void TForm::ArrangeControls(const std::vector<TControl*>&, const std::vector<TControl*>& Reading) {
    HWND after = HWND_TOP;
    for (TControl* c : Reading) {
        native::Settle(*c);
        SetWindowPos(c->Native().Handle, after, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = c->Native().Handle;
    }
}

void TForm::CloseWithoutAsking() {
    PostMessageW(FWindow->Handle, WM_CLOSE, 0, 0);
}

bool TForm::Close() {
    FWindow->Closed = false;
    SendMessageW(FWindow->Handle, WM_CLOSE, 0, 0);
    return FWindow->Closed;
}

void TForm::CaptionChanged() {
    SetWindowTextW(FWindow->Handle, native::Wide(GetCaption()).c_str());
}

void TForm::ColorChanged() {
    TControl::ColorChanged();
}

void TForm::SetAutoScroll(bool Value) {
    FAutoScroll = Value;
    UpdateClientExtent();
}

// The scroll bars show while the client area is smaller than the area the controls cover, as
// on the other side: a bar that shows narrows the area, which may call for the other bar too.
void TForm::UpdateClientExtent() {
    if (!FWindow || !IsWindowVisible(FWindow->Handle) || IsIconic(FWindow->Handle))
        return; // hidden, it has yet to take its size; minimised, its client area is none
    const HWND h = FWindow->Handle;
    int width = 0, height = 0;
    for (const TControl* c : Controls()) {
        width = std::max(width, c->GetLeft() + c->GetWidth());
        height = std::max(height, c->GetTop() + c->GetHeight());
    }
    RECT client;
    GetClientRect(h, &client);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    const int bar = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
    // The client area as it would be without bars.
    int viewWidth = client.right + (style & WS_VSCROLL ? bar : 0);
    int viewHeight = client.bottom + (style & WS_HSCROLL ? barHeight : 0);
    bool across = false, down = false;
    if (FAutoScroll) {
        across = width > viewWidth;
        down = height > viewHeight;
        if (across && !down)
            down = height > viewHeight - barHeight;
        if (down && !across)
            across = width > viewWidth - bar;
    }
    viewWidth -= down ? bar : 0;
    viewHeight -= across ? barHeight : 0;
    FWindow->SetScrollBar(SB_HORZ, across, width, viewWidth);
    FWindow->SetScrollBar(SB_VERT, down, height, viewHeight);
}

TBounds TForm::GetBounds() const {
    HWND h = FWindow->Handle;
    if (!IsWindowVisible(h))
        return FGeometry.Normal;
    // Minimised, the bounds it comes back to: those it was left at in the normal state, which
    // the window procedure follows (Windows keeps them as the placement's normal position too,
    // but Wine gives there where it parks a minimised window).
    if (IsIconic(h))
        return FGeometry.Normal;
    RECT r;
    return GetWindowRect(h, &r) ? BoundsOf(r) : FGeometry.Normal;
}

TBounds TForm::GetNormalBounds() const {
    return Visible() && IsZoomed(FWindow->Handle) ? FGeometry.Normal : GetBounds();
}

void TForm::PlaceNormalBounds(const TBounds& Value) {
    FGeometry.Normal = Value;
    HWND h = FWindow->Handle;
    if (!IsWindowVisible(h))
        return; // placed when shown
    if (IsIconic(h) || IsZoomed(h)) {
        // Maximised or minimised: the bounds it comes back to.
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        GetWindowPlacement(h, &wp);
        wp.flags = 0;
        wp.rcNormalPosition = WorkspaceFromScreen(Value);
        SetWindowPlacement(h, &wp);
        return;
    }
    SetWindowPos(h, nullptr, Value.Left, Value.Top, Value.Width, Value.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::ApplyWindowState() {
    HWND h = FWindow->Handle;
    switch (FWindowState) {
    case TWindowState::wsMaximized:
        if (!IsZoomed(h))
            ShowWindow(h, SW_MAXIMIZE);
        break;
    case TWindowState::wsMinimized:
        if (HWND application = ApplicationToMinimize(*this)) {
            if (!IsIconic(application))
                MinimizeApplication(application, SW_SHOWMINNOACTIVE);
        } else if (!IsIconic(h)) {
            ShowWindow(h, SW_SHOWMINNOACTIVE);
        }
        break;
    case TWindowState::wsNormal:
        if (IsZoomed(h) || IsIconic(h))
            ShowWindow(h, SW_RESTORE);
        break;
    }
}

const TBounds& TForm::KeptNormalBounds() const noexcept {
    return FGeometry.Normal;
}

std::vector<TBounds> TForm::WorkAreas() const {
    std::vector<TBounds> areas;
    EnumDisplayMonitors(nullptr, nullptr, CollectWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

void TForm::Show() {
    if (!FShown && FWindowState != TWindowState::wsMinimized)
        DoShow();
    HWND h = FWindow->Handle;
    HWND application = ApplicationToMinimize(*this);
    const bool minimized = FWindowState == TWindowState::wsMinimized;
    if (IsWindowVisible(h)) {
        ApplyWindowState();
        return;
    }
    // One step: at its normal bounds, in its state, shown; the main form minimised waits hidden
    // while the application waits in the taskbar.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(h, &wp);
    wp.flags = 0;
    wp.rcNormalPosition = WorkspaceFromScreen(FGeometry.Normal);
    wp.showCmd =
        static_cast<UINT>(application && minimized ? SW_HIDE : ShowCommandOf(FWindowState));
    SetWindowPlacement(h, &wp);
    // The taskbar's entry once the form shows: its window would delay the form's under Wine.
    if (application && minimized && !IsIconic(application))
        MinimizeApplication(application, SW_SHOWMINNOACTIVE);
    else if (application && !IsWindowVisible(application))
        PostMessageW(application, native::ShowApplicationEntry, 0, 0);
    UpdateClientExtent(); // should showing have sent no size
    if (FWindowState != TWindowState::wsMinimized) {
        SetForegroundWindow(h);
        Activated();
    }
}

} // namespace plimo
