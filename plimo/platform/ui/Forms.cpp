#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Published.h"
#include "plimo/platform/ui/Widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSessionManager>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace plimo {

using namespace published;

namespace {
TApplication* TheApplication = nullptr;
std::unique_ptr<QIcon> AppIcon; // set by SetIcon, kept until the application goes
} // namespace

bool Dispatch(const std::function<void()>& Body) noexcept {
    try {
        Body();
        return true;
    } catch (...) {
        if (TheApplication) {
            TheApplication->HandleException(std::current_exception());
        } else {
            try {
                throw;
            } catch (const std::exception& E) {
                std::fprintf(stderr, "%s\n", E.what());
            } catch (...) {
                std::fprintf(stderr, "unknown exception\n");
            }
        }
        return false;
    }
}

// The top-level window of a TForm: forwards the events that the form's properties follow.
class TFormWindow : public TWindowWidget {
public:
    explicit TFormWindow(TForm& Form) : FForm(Form) {}

protected:
    bool event(QEvent* Event) override {
        bool Result = QWidget::event(Event);
        switch (Event->type()) {
        case QEvent::Show:
            if (windowHandle() && !FWatching) {
                windowHandle()->installEventFilter(this);
                FWatching = true;
            }
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            Dispatch([this] { FForm.FrameReported(); });
            break;
        case QEvent::Hide:
            // Spontaneous when the window manager minimises the window, which keeps its bounds.
            if (!Event->spontaneous())
                Dispatch([this] { FForm.Hidden(); });
            break;
        case QEvent::ActivationChange:
            Dispatch([this] { FForm.ActivationChanged(); });
            break;
        default:
            break;
        }
        return Result;
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == windowHandle() && Event->type() == QEvent::Expose)
            Dispatch([this] { FForm.FrameReported(); });
        return false;
    }
    void changeEvent(QEvent* Event) override {
        QWidget::changeEvent(Event);
        if (Event->type() == QEvent::WindowStateChange)
            Dispatch(
                [this, Reported = Event->spontaneous()] { FForm.WindowStateChanged(Reported); });
    }
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        if (FForm.FScrollArea)
            FForm.FScrollArea->setGeometry(rect());
        FForm.UpdateClientExtent();
    }
    void closeEvent(QCloseEvent* Event) override {
        if (!FForm.CloseQuery()) {
            Event->ignore();
            return;
        }
        Event->accept();
        if (TheApplication && TheApplication->MainForm() == &FForm)
            TheApplication->Terminate();
    }

private:
    TForm& FForm;
    bool FWatching = false;
};

// The session's end (or any other quit of the platform's) stops the program at once: Qt
// would close every window first, asking OnCloseQuery, and so save a second time.
class TQuitFilter : public QObject {
public:
    explicit TQuitFilter(TApplication& App) : FApp(App) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != qApp || Event->type() != QEvent::Quit)
            return false;
        FApp.Terminate();
        return true;
    }

private:
    TApplication& FApp;
};

// TForm

TForm::TForm(TComponent* AOwner) : TControl(AOwner) {
    FWindow = std::make_unique<TFormWindow>(*this);
    FScrollArea = new QScrollArea(FWindow.get()); // owned by the window
    FScrollArea->setFrameShape(QFrame::NoFrame);
    FScrollArea->setWidgetResizable(false);
    FScrollArea->setFocusPolicy(Qt::NoFocus);
    FClient = new QWidget; // owned by the scroll area
    FScrollArea->setWidget(FClient);
    Place();
    if (AppIcon)
        FWindow->setWindowIcon(*AppIcon);
    SetWidget(FWindow.get());
    SetColor(clBtnFace);
}

TForm::~TForm() {
    // The controls go while the window they sit in is still there.
    DestroyComponents();
    GetFont().OnChange = nullptr;
    FWindow.reset();
}

QWidget* TForm::ClientWidget() const {
    return FClient;
}

namespace {

// X11 holds a window's position and size in 16 bits; Qt's xcb platform clamps to this.
constexpr int MaxCoordinate = 32767;

int Clamped(std::int64_t Value, std::int64_t Low, std::int64_t High) {
    return static_cast<int>(std::clamp(Value, Low, High));
}

void CheckRange(int Value, int Low, int High) {
    if (Value < Low || Value > High)
        throw EConvertError(Format(SJIS("'%d' は %d から %d の範囲にありません"),
                                   {std::int64_t{Value}, std::int64_t{Low}, std::int64_t{High}}));
}

QMargins FrameMargins(const QWidget& W) {
    const QWindow* Handle = W.windowHandle();
    return Handle ? Handle->frameMargins() : QMargins();
}

bool IsMaximized(Qt::WindowStates S) {
    return S & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// On X11 the window manager frames a window once it maps it, and tells a new state before it
// frames the window anew for it; elsewhere the platform knows the frame all along.
bool FramesLate() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The state the platform has placed the window in. A widget takes a state asked of it before
// the platform does, and the platform ignores geometry meanwhile.
Qt::WindowStates PlacedState(const QWidget& W) {
    const QWindow* Handle = W.windowHandle();
    return Handle ? Handle->windowStates() : W.windowState();
}

#if QT_CONFIG(xcb)
xcb_connection_t* X11Connection() {
    auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return X11 ? X11->connection() : nullptr;
}
#endif

// Whether the window still spans its screen's work area across or down, as a maximised window
// does: a window manager that restores a window tells the normal state before it has moved and
// resized it (openbox), or restores it one direction at a time (fluxbox).
bool SpansWorkArea(const QWidget& W) {
    const QWindow* Handle = W.windowHandle();
    const QScreen* Screen = Handle ? Handle->screen() : nullptr;
    if (!Screen)
        return false;
    const QRect Area = Screen->availableGeometry();
    const QRect G = Handle->geometry();
    const QMargins M = Handle->frameMargins();
    return std::int64_t{G.width()} + M.left() + M.right() >= Area.width() ||
           std::int64_t{G.height()} + M.top() + M.bottom() >= Area.height();
}

// Whether the window manager holds the window maximised in one direction or both: Qt tells
// maximised only for both, and a manager may restore or maximise one direction at a time.
bool PartlyMaximized(const QWidget& Window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* C = X11Connection();
    if (!C || !Window.internalWinId())
        return false;
    // The atoms once: a manager's restore reports a run of moves and resizes.
    static const std::array<xcb_atom_t, 3> Atoms = [C] {
        const char* const Names[] = {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                     "_NET_WM_STATE_MAXIMIZED_HORZ"};
        xcb_intern_atom_cookie_t Cookies[3];
        for (int I = 0; I < 3; ++I)
            Cookies[I] =
                xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Names[I])), Names[I]);
        std::array<xcb_atom_t, 3> Found{};
        for (int I = 0; I < 3; ++I) {
            xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(C, Cookies[I], nullptr);
            Found[static_cast<std::size_t>(I)] = Reply ? Reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(Reply);
        }
        return Found;
    }();
    if (Atoms[0] == XCB_ATOM_NONE)
        return false;
    bool Partly = false;
    xcb_get_property_reply_t* State = xcb_get_property_reply(
        C,
        xcb_get_property(C, 0, static_cast<xcb_window_t>(Window.internalWinId()), Atoms[0],
                         XCB_ATOM_ATOM, 0, 64),
        nullptr);
    if (State && State->format == 32) {
        const auto* A = static_cast<const xcb_atom_t*>(xcb_get_property_value(State));
        const int N = xcb_get_property_value_length(State) / 4;
        for (int I = 0; I < N; ++I)
            Partly = Partly || (A[I] != XCB_ATOM_NONE && (A[I] == Atoms[1] || A[I] == Atoms[2]));
    }
    std::free(State);
    return Partly;
#else
    (void)Window;
    return false;
#endif
}

// Before a window is mapped, an EWMH window manager tells on request the frame it is going to
// give it (_NET_REQUEST_FRAME_EXTENTS), so that the first request already leaves room for the
// frame: a manager that frames the window only after showing it, or that keeps that request as
// the bounds to restore a window maximised at mapping to, then has the right size from the
// start. The answer is awaited for a moment at most. Qt reads the extents only once the window
// is configured, so until then they are the frame's estimate.
QMargins RequestFrameExtents(QWidget& Window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* C = X11Connection();
    if (!C)
        return {};
    const auto Id = static_cast<xcb_window_t>(Window.winId());
    const char* const Names[] = {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                                 "_NET_FRAME_EXTENTS"};
    xcb_intern_atom_cookie_t Cookies[3];
    for (int I = 0; I < 3; ++I)
        Cookies[I] =
            xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Names[I])), Names[I]);
    xcb_atom_t Atoms[3] = {};
    for (int I = 0; I < 3; ++I) {
        xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(C, Cookies[I], nullptr);
        Atoms[I] = Reply ? Reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(Reply);
    }
    xcb_get_geometry_reply_t* Geometry =
        xcb_get_geometry_reply(C, xcb_get_geometry(C, Id), nullptr);
    if (!Geometry)
        return {};
    const xcb_window_t Root = Geometry->root;
    std::free(Geometry);
    // Only where the manager says it answers.
    bool Supported = false;
    xcb_get_property_reply_t* List = xcb_get_property_reply(
        C, xcb_get_property(C, 0, Root, Atoms[0], XCB_ATOM_ATOM, 0, 4096), nullptr);
    if (List && List->format == 32) {
        const auto* A = static_cast<const xcb_atom_t*>(xcb_get_property_value(List));
        const int N = xcb_get_property_value_length(List) / 4;
        Supported = std::find(A, A + N, Atoms[1]) != A + N;
    }
    std::free(List);
    if (!Supported || Atoms[2] == XCB_ATOM_NONE)
        return {};
    xcb_client_message_event_t Message{};
    Message.response_type = XCB_CLIENT_MESSAGE;
    Message.format = 32;
    Message.window = Id;
    Message.type = Atoms[1];
    xcb_send_event(C, 0, Root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&Message));
    xcb_flush(C);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (;;) {
        xcb_get_property_reply_t* Extents = xcb_get_property_reply(
            C, xcb_get_property(C, 0, Id, Atoms[2], XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QMargins Frame;
        const bool Set =
            Extents && Extents->format == 32 && xcb_get_property_value_length(Extents) == 16;
        if (Set) {
            // Left, right, top, bottom.
            const auto* E = static_cast<const std::uint32_t*>(xcb_get_property_value(Extents));
            const auto Side = [](std::uint32_t V) {
                return static_cast<int>(std::min<std::uint32_t>(V, 4096));
            };
            Frame = QMargins(Side(E[0]), Side(E[2]), Side(E[1]), Side(E[3]));
        }
        std::free(Extents);
        if (Set || std::chrono::steady_clock::now() >= Deadline)
            return Frame;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
#else
    (void)Window;
    return {};
#endif
}

// The client geometry that the X server holds for the window, in screen coordinates.
bool ServerGeometry(const QWidget& Window, QRect& Held) {
#if QT_CONFIG(xcb)
    xcb_connection_t* C = X11Connection();
    if (!C)
        return false;
    const auto Id = static_cast<xcb_window_t>(Window.internalWinId());
    xcb_get_geometry_reply_t* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, Id), nullptr);
    bool Known = false;
    if (G) {
        xcb_translate_coordinates_reply_t* T = xcb_translate_coordinates_reply(
            C, xcb_translate_coordinates(C, Id, G->root, 0, 0), nullptr);
        if (T) {
            Held = QRect(T->dst_x, T->dst_y, G->width, G->height);
            Known = true;
        }
        std::free(T);
    }
    std::free(G);
    return Known;
#else
    (void)Window;
    (void)Held;
    return false;
#endif
}

// Asks the window manager again for the client geometry R, which Qt takes to be the window's.
void Reconfigure(const QWidget& Window, const QRect& R) {
#if QT_CONFIG(xcb)
    if (xcb_connection_t* C = X11Connection()) {
        const std::uint32_t Values[] = {
            static_cast<std::uint32_t>(R.x()), static_cast<std::uint32_t>(R.y()),
            static_cast<std::uint32_t>(R.width()), static_cast<std::uint32_t>(R.height())};
        xcb_configure_window(C, static_cast<xcb_window_t>(Window.internalWinId()),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             Values);
        xcb_flush(C);
    }
#else
    (void)Window;
    (void)R;
#endif
}

// The client size that leaves the outer bounds B around a frame of margins M.
std::pair<int, int> ClientSize(const TBounds& B, const QMargins& M) {
    return {Clamped(std::int64_t{B.Width} - M.left() - M.right(), 1, QWIDGETSIZE_MAX),
            Clamped(std::int64_t{B.Height} - M.top() - M.bottom(), 1, QWIDGETSIZE_MAX)};
}

} // namespace

TBounds TFormGeometry::Read(const QWidget& Window, const QMargins& M) {
    const QWindow* Handle = Window.windowHandle();
    if (!Handle)
        return {};
    QRect G = Handle->geometry();
    constexpr std::int64_t Min = INT_MIN, Max = INT_MAX;
    return {Clamped(std::int64_t{G.x()} - M.left(), Min, Max),
            Clamped(std::int64_t{G.y()} - M.top(), Min, Max),
            Clamped(std::int64_t{G.width()} + M.left() + M.right(), Min, Max),
            Clamped(std::int64_t{G.height()} + M.top() + M.bottom(), Min, Max)};
}

// Once the window exists, Qt turns its client geometry into the frame's position with the
// margins it last reported, which are the Margins read just before; before that, a position
// given with move is the frame's own.
void TFormGeometry::Apply(QWidget& Window, const QMargins& Margins) const {
    const auto [Width, Height] = ClientSize(Normal, Margins);
    if (Window.testAttribute(Qt::WA_WState_Created)) {
        Window.setGeometry(
            Clamped(std::int64_t{Normal.Left} + Margins.left(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
            Clamped(std::int64_t{Normal.Top} + Margins.top(), -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
            Width, Height);
    } else {
        Window.resize(Width, Height);
        Window.move(Normal.Left, Normal.Top);
    }
}

bool TFormGeometry::HoldsPlacement(const QWidget& Window, const QMargins& Margins) const {
    const QWindow* Handle = Window.windowHandle();
    if (!Handle)
        return false;
    const QRect G = Handle->geometry();
    const auto [Width, Height] = ClientSize(Normal, PlacedFrame);
    if (G.width() != Width || G.height() != Height)
        return false;
    // The manager keeps the frame's corner (north-west gravity) or the client's (static).
    const auto At = [&](const QMargins& M) {
        return std::int64_t{G.x()} - M.left() == Normal.Left &&
               std::int64_t{G.y()} - M.top() == Normal.Top;
    };
    return At(Margins) || At(PlacedFrame);
}

TBounds BoundsInReach(const TBounds& Bounds, const std::vector<TBounds>& WorkAreas) {
    using I = std::int64_t;
    // What of the title bar must lie on a work area for a user to drag the window by it.
    constexpr I Strip = 24, Grip = 48;
    const I L = Bounds.Left, T = Bounds.Top, W = Bounds.Width, H = Bounds.Height;
    const auto Overlap = [](I A0, I A1, I B0, I B1) {
        return std::max<I>(0, std::min(A1, B1) - std::max(A0, B0));
    };
    const TBounds* Target = nullptr;
    for (const TBounds& A : WorkAreas) {
        if (A.Width <= 0 || A.Height <= 0)
            continue;
        const I AL = A.Left, AT = A.Top, AR = AL + A.Width, AB = AT + A.Height;
        const bool TitleOn = T >= AT && T + std::min(Strip, H) <= AB &&
                             Overlap(L, L + W, AL, AR) >= std::max<I>(1, std::min(Grip, W));
        if (!TitleOn)
            continue;
        if (W <= A.Width && H <= A.Height)
            return Bounds;
        Target = Target ? Target : &A;
    }
    // Else the area the bounds overlap most, or the nearest one.
    if (!Target) {
        std::pair<I, I> Best{0, 0};
        for (const TBounds& A : WorkAreas) {
            if (A.Width <= 0 || A.Height <= 0)
                continue;
            const I AL = A.Left, AT = A.Top, AR = AL + A.Width, AB = AT + A.Height;
            const I Shared = Overlap(L, L + W, AL, AR) * Overlap(T, T + H, AT, AB);
            const I Gap =
                std::max<I>({0, AL - (L + W), L - AR}) + std::max<I>({0, AT - (T + H), T - AB});
            const std::pair<I, I> Key{Shared, -Gap};
            if (!Target || Key > Best) {
                Best = Key;
                Target = &A;
            }
        }
    }
    if (!Target)
        return Bounds;
    const I Width = std::min<I>(W, Target->Width), Height = std::min<I>(H, Target->Height);
    const I Left = std::clamp<I>(L, Target->Left, I{Target->Left} + Target->Width - Width);
    const I Top = std::clamp<I>(T, Target->Top, I{Target->Top} + Target->Height - Height);
    return {static_cast<int>(Left), static_cast<int>(Top), static_cast<int>(Width),
            static_cast<int>(Height)};
}

bool TForm::Visible() const {
    return FWindow && FWindow->isVisible();
}

// The window tells its own bounds while maximised, and once it was placed with its normal
// frame; before that, and hidden, the bounds are those set.
bool TForm::ShowsOwnBounds() const {
    return Visible() && (IsMaximized(PlacedState(*FWindow)) || FGeometry.Placed);
}

TBounds TForm::GetBounds() const {
    return ShowsOwnBounds() ? TFormGeometry::Read(*FWindow, Frame()) : FGeometry.Normal;
}

// The frame's margins as Qt knows them, or as the window manager estimated them while Qt knows
// none yet.
QMargins TForm::Frame() const {
    const QMargins Margins = FrameMargins(*FWindow);
    return Margins.isNull() && !IsMaximized(PlacedState(*FWindow)) ? FGeometry.EstimatedFrame
                                                                   : Margins;
}

void TForm::SetBounds(const TBounds& Value) {
    CheckRange(Value.Left, -MaxCoordinate, MaxCoordinate);
    CheckRange(Value.Top, -MaxCoordinate, MaxCoordinate);
    CheckRange(Value.Width, 0, MaxCoordinate);
    CheckRange(Value.Height, 0, MaxCoordinate);
    FGeometry.Normal = Value;
    // Maximised or minimised, the window is placed when it comes back to normal.
    if (Visible() && PlacedState(*FWindow) != Qt::WindowNoState)
        FGeometry.Placed = false;
    else
        Place();
}

void TForm::SetBound(int TBounds::*Field, int Value) {
    TBounds B = GetBounds();
    B.*Field = Value;
    SetBounds(B);
}

// Whether the window shows in its normal frame, so that the frame's margins are the normal ones.
bool TForm::NormalFrameKnown() const {
    const QWindow* Handle = FWindow->windowHandle();
    return Visible() && Handle && Handle->handle() && Handle->windowStates() == Qt::WindowNoState &&
           (!FramesLate() || Handle->isExposed());
}

// Puts the normal bounds with the frame the window has now; Placed first, as Qt may report the
// new geometry before it returns.
void TForm::Place() {
    FGeometry.Placed = NormalFrameKnown();
    FGeometry.PlacedFrame = Frame();
    const QRect Before = FGeometry.Placed ? FWindow->windowHandle()->geometry() : QRect();
    FGeometry.Apply(*FWindow, FGeometry.PlacedFrame);
    if (FGeometry.Placed && FramesLate() && FWindow->windowHandle()->geometry() != Before)
        ConfirmPlacement(Before, FWindow->windowHandle()->geometry(), 0);
}

// A window manager may drop a request that comes while it restores the window (fluxbox does,
// for a moment after it unmaximises one), and then sends nothing back: Qt takes the window to
// be where it was asked to be. While the window is still where it was before, and so nothing
// else has moved it, it is asked again, a few times.
void TForm::ConfirmPlacement(const QRect& Before, const QRect& Asked, int Attempt) {
    constexpr int Delays[] = {100, 300, 1000};
    if (Attempt >= static_cast<int>(std::size(Delays)))
        return;
    QTimer::singleShot(Delays[Attempt], FWindow.get(), [this, Before, Asked, Attempt] {
        QRect Held;
        if (!NormalFrameKnown() || !ServerGeometry(*FWindow, Held) || Held != Before)
            return;
        Reconfigure(*FWindow, Asked);
        ConfirmPlacement(Before, Asked, Attempt + 1);
    });
}

// Until the window is placed its reports say when its normal frame is known; from then on the
// window keeps its own bounds, and a window manager restores it to them. Some managers tell the
// frame only after the window is shown: while the window still holds its placement, a frame
// that differs from the one it was placed with places it again. An X11 window manager tells the
// normal state before it moves and resizes the window: while it still spans the work area, it
// is not back yet.
void TForm::FrameReported() {
    if (IsMaximized(PlacedState(*FWindow))) {
        FGeometry.LeavingMaximized = FramesLate();
        return;
    }
    // The manager may hold the window maximised, in one direction or both, before Qt tells.
    if (!NormalFrameKnown() || PartlyMaximized(*FWindow))
        return;
    const bool Restored = FGeometry.LeavingMaximized;
    if (Restored) {
        if (SpansWorkArea(*FWindow))
            return;
        FGeometry.LeavingMaximized = false;
    }
    const QMargins Margins = Frame();
    if (FGeometry.Placed) {
        if (SpansWorkArea(*FWindow))
            return; // between states, as a manager maximises one direction at a time
        const bool AtNormal = TFormGeometry::Read(*FWindow, Margins) == FGeometry.Normal;
        if (Restored)
            FGeometry.RestoreTries = AtNormal ? 0 : 3;
        if (FGeometry.RestoreTries > 0) {
            // Restored elsewhere than it was before it was maximised (to what the manager kept
            // of an earlier request): back to those bounds, asked again while the manager
            // answers with its own for a few reports.
            if (AtNormal) {
                FGeometry.RestoreTries = 0;
            } else {
                --FGeometry.RestoreTries;
                Place();
            }
        } else if (Margins != FGeometry.PlacedFrame) {
            if (FGeometry.HoldsPlacement(*FWindow, Margins))
                Place();
            else // moved or resized since: the user's bounds stand
                FGeometry.PlacedFrame = Margins;
        } else {
            FGeometry.Normal = TFormGeometry::Read(*FWindow, Margins);
        }
        return;
    }
    Place();
    // Maximised only once placed, so that the window manager restores it to these bounds.
    if (FWindowState == TWindowState::wsMaximized)
        FWindow->showMaximized();
}

// Hidden, the window keeps the bounds it had, to come back to them when shown again.
void TForm::Hidden() {
    if (FGeometry.Placed && !IsMaximized(PlacedState(*FWindow)))
        FGeometry.Normal = TFormGeometry::Read(*FWindow, Frame());
    FGeometry.Placed = false;
    FGeometry.LeavingMaximized = false;
    FGeometry.RestoreTries = 0;
    FGeometry.AwaitingIconic = false;
}

void TForm::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    if (Visible())
        ApplyWindowState();
}

void TForm::ApplyWindowState() {
    FGeometry.AwaitingIconic = false;
    switch (FWindowState) {
    case TWindowState::wsMaximized:
        // Maximised before it is framed, an X11 window is restored by the window manager to
        // bounds worked out without its normal frame; so it is shown normal first and
        // FrameReported maximises it.
        if (FGeometry.Placed || !FramesLate())
            FWindow->showMaximized();
        else if (!FWindow->isVisible())
            FWindow->showNormal();
        break;
    case TWindowState::wsMinimized:
        if (!FWindow->isVisible() && FramesLate())
            FGeometry.AwaitingIconic = true;
        FWindow->showMinimized();
        break;
    case TWindowState::wsNormal:
        FWindow->showNormal();
        break;
    }
}

// Maximise and restore set WindowState; minimising leaves it as it was, so the state to come
// back to is kept. A window mapped minimised is shown normal for a moment by some managers
// (mutter, KWin) before they minimise it: that is no restore.
void TForm::WindowStateChanged(bool Reported) {
    Qt::WindowStates S = FWindow->windowState();
    if (S & Qt::WindowMinimized) {
        if (Reported)
            FGeometry.AwaitingIconic = false;
        return;
    }
    if (FGeometry.AwaitingIconic)
        return;
    FWindowState = IsMaximized(S) ? TWindowState::wsMaximized : TWindowState::wsNormal;
    // Back to normal, the window may be placed now: no event need follow on X11, where a
    // manager may frame the window while it is minimised.
    if (FWindowState == TWindowState::wsNormal)
        FrameReported();
    if (!FShown && FWindow->isVisible()) {
        DoShow();
        Activated();
    }
}

// A user who activates a window mapped minimised has it, whatever its manager reported.
void TForm::ActivationChanged() {
    if (FGeometry.AwaitingIconic && FWindow->isActiveWindow()) {
        FGeometry.AwaitingIconic = false;
        WindowStateChanged(true);
    }
}

void TForm::DoShow() {
    FShown = true;
    if (OnShow)
        Dispatch([this] { OnShow(this); });
    BringIntoReach();
}

// Bounds that lie on no monitor, or whose title bar is out of reach, would leave the user a
// window that cannot be seen or dragged, and what the window manager does with them differs.
void TForm::BringIntoReach() {
    std::vector<TBounds> Areas;
    for (const QScreen* S : QGuiApplication::screens()) {
        const QRect A = S->availableGeometry();
        Areas.push_back({A.x(), A.y(), A.width(), A.height()});
    }
    const TBounds Reached = BoundsInReach(FGeometry.Normal, Areas);
    if (Reached != FGeometry.Normal)
        Dispatch([&] { SetBounds(Reached); });
}

void TForm::Show() {
    if (!FShown && FWindowState != TWindowState::wsMinimized)
        DoShow();
    if (FramesLate() && !FWindow->isVisible() && FWindowState != TWindowState::wsMinimized) {
        FGeometry.EstimatedFrame = RequestFrameExtents(*FWindow);
        Place();
    }
    ApplyWindowState();
    if (FWindowState != TWindowState::wsMinimized)
        Activated();
}

// The first tab stop by TabOrder takes the focus when the window becomes active.
void TForm::Activated() {
    if (FActivated)
        return;
    FActivated = true;
    TControl* First = nullptr;
    for (TControl* C : Controls())
        if (C->GetTabStop() && C->Widget() && (!First || C->GetTabOrder() < First->GetTabOrder()))
            First = C;
    if (First)
        First->Widget()->setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm::Close() {
    return FWindow->close();
}

bool TForm::CloseQuery() noexcept {
    bool CanClose = true;
    if (OnCloseQuery && !Dispatch([&] { OnCloseQuery(this, CanClose); }))
        CanClose = false;
    return CanClose;
}

bool TForm::SessionCloseQuery(const std::function<bool()>& MayShowErrors) {
    bool CanClose = true;
    if (!OnCloseQuery)
        return true;
    try {
        OnCloseQuery(this, CanClose);
    } catch (...) {
        bool Show = false;
        try {
            Show = MayShowErrors && MayShowErrors();
        } catch (...) {
        }
        if (Show && TheApplication)
            TheApplication->HandleException(std::current_exception());
        return false;
    }
    return CanClose;
}

void TForm::CaptionChanged() {
    FWindow->setWindowTitle(ToQString(GetCaption()));
}

void TForm::ColorChanged() {
    TControl::ColorChanged();
    for (QWidget* W : {static_cast<QWidget*>(FClient), FScrollArea->viewport()}) {
        QPalette P = W->palette();
        P.setColor(QPalette::Window, ToQColor(GetColor()));
        W->setPalette(P);
        W->setAutoFillBackground(true);
    }
}

void TForm::SetAutoScroll(bool Value) {
    FAutoScroll = Value;
    Qt::ScrollBarPolicy Policy = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    FScrollArea->setHorizontalScrollBarPolicy(Policy);
    FScrollArea->setVerticalScrollBarPolicy(Policy);
    UpdateClientExtent();
}

// The client area covers the viewport and every control; the scroll bars show the rest.
void TForm::UpdateClientExtent() {
    if (!FClient || !FScrollArea)
        return;
    QSize Extent(0, 0);
    for (TControl* C : Controls())
        if (QWidget* W = C->Widget())
            Extent =
                Extent.expandedTo(QSize(W->geometry().right() + 1, W->geometry().bottom() + 1));
    QSize View = FScrollArea->maximumViewportSize();
    if (FAutoScroll) {
        int Bar = FScrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        bool H = Extent.width() > View.width(), V = Extent.height() > View.height();
        if (H && !V)
            V = Extent.height() > View.height() - Bar;
        if (V && !H)
            H = Extent.width() > View.width() - Bar;
        View -= QSize(V ? Bar : 0, H ? Bar : 0);
    }
    FClient->resize(View.expandedTo(FAutoScroll ? Extent : QSize(0, 0)));
}

void TForm::ScaleForm() {
    int Ppi = Screen->PixelsPerInch();
    if (FPixelsPerInch > 0 && Ppi != FPixelsPerInch) {
        GetFont().SetHeight(MulDiv(GetFont().GetHeight(), Ppi, FPixelsPerInch));
        FPixelsPerInch = Ppi;
    }
    if (FTextHeight > 0) {
        int Measured = TextHeightOf(GetFont());
        if (Measured != FTextHeight) {
            for (TControl* C : Controls())
                C->ChangeScale(Measured, FTextHeight);
            TBounds B = GetBounds();
            B.Width = MulDiv(B.Width, Measured, FTextHeight);
            B.Height = MulDiv(B.Height, Measured, FTextHeight);
            FTextHeight = Measured;
            SetBounds(B);
        }
    }
}

void TForm::Loaded() {
    TControl::Loaded();
    if (FScaled)
        ScaleForm();
    std::vector<TControl*> Stops;
    for (TControl* C : Controls())
        if (C->GetTabStop() && C->Widget())
            Stops.push_back(C);
    std::stable_sort(Stops.begin(), Stops.end(),
                     [](TControl* A, TControl* B) { return A->GetTabOrder() < B->GetTabOrder(); });
    for (std::size_t I = 1; I < Stops.size(); ++I)
        QWidget::setTabOrder(Stops[I - 1]->Widget(), Stops[I]->Widget());
    UpdateClientExtent();
}

const TClassInfo& TForm::StaticClassInfo() {
    static constexpr TIdentValue<TWindowState> States[] = {
        {"wsNormal", TWindowState::wsNormal},
        {"wsMinimized", TWindowState::wsMinimized},
        {"wsMaximized", TWindowState::wsMaximized}};
    static const TClassInfo Info(
        "TForm", &TControl::StaticClassInfo(), nullptr,
        {Prop<&TControl::SetCaption>("Caption", String),
         Prop<&TForm::SetPixelsPerInch>("PixelsPerInch", Integer),
         Prop<&TForm::SetTextHeight>("TextHeight", Integer),
         Prop<&TForm::SetScaled>("Scaled", Boolean),
         Prop<&TForm::SetAutoScroll>("AutoScroll", Boolean),
         // Accepted and ignored: creation events come in one order only here.
         {"OldCreateOrder", [](TComponent&, const TFormValue& V, TComponent&) { Boolean(V); }},
         Prop<&TForm::SetWindowState>("WindowState",
                                      [](const TFormValue& V) { return IdentValue(V, States); }),
         Event<&TForm::OnShow>("OnShow"),
         Event<&TForm::OnCloseQuery>("OnCloseQuery")});
    return Info;
}

// TApplication

std::function<void(const TErrorBox&)> TApplication::ShowErrorBox = [](const TErrorBox& Box) {
    // A dialog of the main window, as window managers expect of a modal box: transient for it,
    // also before it is first shown, which takes its native window.
    QWidget* Owner = nullptr;
    if (TheApplication && TheApplication->MainForm() && TheApplication->MainForm()->Widget()) {
        Owner = TheApplication->MainForm()->Widget();
        Owner->winId();
    }
    QMessageBox MessageBox(QMessageBox::Critical, QString::fromStdString(Box.Title),
                           QString::fromStdString(Box.Text), QMessageBox::Ok, Owner);
    // The text quotes values from files: as rich text, <img src=...> would read what it names.
    MessageBox.setTextFormat(Qt::PlainText);
    MessageBox.exec();
};

AnsiString TApplication::TitleOf(const AnsiString& ExeName) {
    std::size_t Slash = LastDelimiter(HostPaths().Delimiters, ExeName);
    AnsiString Name = Slash == std::string::npos ? ExeName : ExeName.substr(Slash + 1);
    for (std::size_t I = 0; I < Name.size(); ++I)
        if (Name[I] == '.' && ByteType(Name, I) == TMbcsByteType::mbSingleByte) {
            Name.resize(I);
            break;
        }
    // A trail byte may be an ASCII letter's byte and is part of its character: left alone.
    for (std::size_t I = 1; I < Name.size(); ++I)
        if (ByteType(Name, I) == TMbcsByteType::mbSingleByte)
            Name[I] = AsciiLower(Name[I]);
    return Name;
}

namespace {

std::string ShownText(const AnsiString& Ansi) {
    try {
        return AnsiToUtf8(Ansi);
    } catch (...) {
        // Not CP932 after all: show what can be shown rather than nothing.
        return QString::fromLatin1(Ansi.data(), static_cast<qsizetype>(Ansi.size())).toStdString();
    }
}

// A value quoted from a file may be megabytes long, and the box lays out all it is given: the
// text between the message's first and last "'" keeps its first bytes, whole characters only,
// and "…". A quote is never part of a double-byte character.
AnsiString ShortenQuoted(const AnsiString& Message) {
    constexpr std::size_t Keep = 256;
    std::size_t Open = Message.find('\'');
    std::size_t Close = Message.rfind('\'');
    if (Open == std::string::npos || Close - Open <= Keep + 1)
        return Message;
    std::string_view Value(Message.data() + Open + 1, Close - Open - 1);
    std::size_t Cut = ByteType(Value, Keep) == TMbcsByteType::mbTrailByte ? Keep - 1 : Keep;
    return Message.substr(0, Open + 1 + Cut) + SJIS("…") + Message.substr(Close);
}

// Qt ends a program it cannot give a display with a fatal message and an abort. While the Qt
// application is made, its messages wait here, to be shown if it comes up and replaced by one
// line if it does not.
struct TStartMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};
std::vector<TStartMessage> StartMessages;
QtMessageHandler StartHandlerBefore = nullptr;
const char* StartProgram = "";

// The first line of Text, as UTF-8.
std::string FirstLine(const QString& Text) {
    return Text.section(QLatin1Char('\n'), 0, 0).toStdString();
}

void StartMessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    if (Type != QtFatalMsg) {
        StartMessages.push_back({Type, Context.category ? Context.category : "", Text});
        return;
    }
    // What Qt said first names what is missing ("could not connect to display :5", a plugin
    // that is not there); its fatal message only says that it gives up.
    std::string What;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        What = "no display to show the window on: DISPLAY is not set";
    else
        What = FirstLine(StartMessages.empty() ? Text : StartMessages.front().Text);
    std::fprintf(stderr, "%s: %s\n", StartProgram, What.c_str());
    std::_Exit(1);
}

void ReplayStartMessages() {
    for (const TStartMessage& M : StartMessages) {
        QMessageLogContext Context(nullptr, 0, nullptr, M.Category.c_str());
        if (StartHandlerBefore)
            StartHandlerBefore(M.Type, Context, M.Text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(M.Type, Context, M.Text)));
    }
    StartMessages.clear();
}

} // namespace

TApplication::TApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance()) {
        // Qt would take options of its own from the command line (-platform, -style, -reverse,
        // -qwindowtitle and the rest); the program reads none.
        FQtName = argc > 0 && argv && argv[0] ? argv[0] : "";
        FQtArgv[0] = FQtName.data();
        std::size_t Slash = FQtName.rfind('/');
        StartProgram = FQtName.c_str() + (Slash == std::string::npos ? 0 : Slash + 1);
        StartHandlerBefore = qInstallMessageHandler(StartMessageHandler);
        FQtApp = std::make_unique<QApplication>(FQtArgc, FQtArgv);
        qInstallMessageHandler(StartHandlerBefore);
        ReplayStartMessages();
    }
    TheApplication = this;
    try {
        FTitle = TitleOf(ExeName());
    } catch (const Exception&) {
        // A folder's name may be beyond the code page while the program's own name is not.
        try {
            FTitle =
                TitleOf(FromQString(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        } catch (const Exception&) {
            FTitle.clear();
        }
    }
    QString Name = QString::fromStdString(ShownText(FTitle));
    // Not the display name: on X11 Qt would append it to every window title.
    QCoreApplication::setApplicationName(Name);
    QGuiApplication::setDesktopFileName(Name);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [this](QSessionManager& Manager) { SaveYourself(Manager); });
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, qApp,
                     [this](QSessionManager& Manager) { SaveYourself(Manager); });
    FQuitFilter = std::make_unique<TQuitFilter>(*this);
    qApp->installEventFilter(FQuitFilter.get());
}

// Every save-yourself of the session manager runs the close question once, whatever its type:
// Qt reports Global as a commit, Local as a state save and Both as a commit and then a state
// save under the same key. A checkpoint saves too, as it asks; only a shut-down can be refused.
// The interaction stays granted after cancel(): Qt then ends it with the shut-down cancelled,
// where an early release() would first tell the manager to go on.
void TApplication::SaveYourself(QSessionManager& Manager) {
    std::string Key = Manager.sessionKey().toStdString();
    if (Key == FSessionKey)
        return;
    FSessionKey = std::move(Key);
    Dispatch([&] {
        auto MayShow = [&] { return Manager.allowsErrorInteraction(); };
        for (auto& F : FForms)
            if (!F.Form->SessionCloseQuery(MayShow)) {
                Manager.cancel();
                break;
            }
    });
}

TApplication::~TApplication() {
    FQuitFilter.reset();
    while (!FForms.empty()) {
        TOwnedForm Last = std::move(FForms.back());
        FForms.pop_back();
        if (Last.Form.get() == FMainForm)
            FMainForm = nullptr;
        Last.Form.reset();
        if (Last.Forget)
            Last.Forget();
    }
    AppIcon.reset();
    TheApplication = nullptr;
    FQtApp.reset();
}

void TApplication::AddForm(std::unique_ptr<TForm> Form, std::function<void()> Forget) {
    if (!FMainForm)
        FMainForm = Form.get();
    FForms.push_back({std::move(Form), std::move(Forget)});
}

void TApplication::DestroyForm(TForm* Form) {
    auto It = std::find_if(FForms.begin(), FForms.end(),
                           [Form](const TOwnedForm& F) { return F.Form.get() == Form; });
    if (It == FForms.end())
        return;
    TOwnedForm Owned = std::move(*It);
    FForms.erase(It);
    if (FMainForm == Form)
        FMainForm = FForms.empty() ? nullptr : FForms.front().Form.get();
    Owned.Form.reset();
    if (Owned.Forget)
        Owned.Forget();
}

int TApplication::Run() {
    if (!FMainForm)
        return 0;
    // Minimised, the window waits iconified, as there is no taskbar entry of the application
    // apart from its windows; OnShow runs when the user first restores it.
    if (FShowCmd == SW_SHOWMAXIMIZED)
        FMainForm->SetWindowState(TWindowState::wsMaximized);
    else if (FShowCmd == SW_SHOWMINNOACTIVE)
        FMainForm->SetWindowState(TWindowState::wsMinimized);
    // A task list names a minimised window by its icon name: the application's title, as the
    // application's entry bears it; the caption stays the form's.
    FMainForm->Widget()->setWindowIconText(QString::fromStdString(ShownText(FTitle)));
    FMainForm->Show();
    FRunning = true;
    int Result = QCoreApplication::exec();
    FRunning = false;
    return Result;
}

// Qt keeps an exit asked for outside its loop and would end the next modal loop at once.
void TApplication::Terminate() {
    if (FRunning)
        QCoreApplication::exit(0);
}

void TApplication::SetIcon(const char* const* Xpm) {
    AppIcon = std::make_unique<QIcon>(QPixmap(Xpm));
    QGuiApplication::setWindowIcon(*AppIcon);
    for (auto& F : FForms)
        if (QWidget* W = F.Form->Widget())
            W->setWindowIcon(*AppIcon);
}

TErrorBox TApplication::ErrorBoxFor(const AnsiString& Message) const {
    AnsiString Text = ShortenQuoted(Message);
    if (!Text.empty() && static_cast<unsigned char>(Text.back()) > '.')
        Text += '.';
    return {ShownText(FTitle), ShownText(Text)};
}

void TApplication::HandleException(std::exception_ptr E) noexcept {
    try {
        AnsiString Message;
        try {
            std::rethrow_exception(E);
        } catch (const Exception& Error) {
            Message = Error.Message();
        } catch (const std::exception& Error) {
            Message = Error.what();
        } catch (...) {
            Message = "Unknown exception";
        }
        TErrorBox Box = ErrorBoxFor(Message);
        if (ShowErrorBox)
            ShowErrorBox(Box);
    } catch (...) {
        std::fprintf(stderr, "the error box could not be shown\n");
    }
}

} // namespace plimo
