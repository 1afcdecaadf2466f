// Where a form's window is: its bounds, the placement at them under the window manager, its
// state, and bounds brought into reach.
#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/X11Window.h"
#include "plimo/platform/ui/internal/FormGeometryQt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

namespace plimo {

namespace {

int Clamped(std::int64_t Value, std::int64_t Low, std::int64_t High) {
    return static_cast<int>(std::clamp(Value, Low, High));
}

QMargins FrameMargins(const QWidget& W) {
    const QWindow* handle = W.windowHandle();
    return handle ? handle->frameMargins() : QMargins();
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
    const QWindow* handle = W.windowHandle();
    return handle ? handle->windowStates() : W.windowState();
}

// Whether the window still spans its screen's work area across or down, as a maximised window
// does: a window manager that restores a window tells the normal state before it has moved and
// resized it (openbox), or restores it one direction at a time (fluxbox).
bool SpansWorkArea(const QWidget& W) {
    const QWindow* handle = W.windowHandle();
    const QScreen* screen = handle ? handle->screen() : nullptr;
    if (!screen)
        return false;
    const QRect area = screen->availableGeometry();
    const QRect g = handle->geometry();
    const QMargins m = handle->frameMargins();
    return std::int64_t{g.width()} + m.left() + m.right() >= area.width() ||
           std::int64_t{g.height()} + m.top() + m.bottom() >= area.height();
}

// The client size that leaves the outer bounds B around a frame of margins M.
std::pair<int, int> ClientSize(const TBounds& B, const QMargins& M) {
    return {Clamped(std::int64_t{B.Width} - M.left() - M.right(), 1, QWIDGETSIZE_MAX),
            Clamped(std::int64_t{B.Height} - M.top() - M.bottom(), 1, QWIDGETSIZE_MAX)};
}

// The bounds Read from the window, where the program may not place it (Wayland) at the position
// it was to have: the position Qt reports there is none the window has.
TBounds AtOwnPosition(TBounds Read, const TBounds& Normal) {
    if (!ProgramPlacesWindows()) {
        Read.Left = Normal.Left;
        Read.Top = Normal.Top;
    }
    return Read;
}

} // namespace

TBounds TFormGeometry::Read(const QWidget& Window, const QMargins& M) {
    const QWindow* handle = Window.windowHandle();
    if (!handle)
        return {};
    QRect g = handle->geometry();
    constexpr std::int64_t min = INT_MIN, max = INT_MAX;
    return {Clamped(std::int64_t{g.x()} - M.left(), min, max),
            Clamped(std::int64_t{g.y()} - M.top(), min, max),
            Clamped(std::int64_t{g.width()} + M.left() + M.right(), min, max),
            Clamped(std::int64_t{g.height()} + M.top() + M.bottom(), min, max)};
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
    const QWindow* handle = Window.windowHandle();
    if (!handle)
        return false;
    const QRect g = handle->geometry();
    const auto [Width, Height] = ClientSize(Normal, PlacedFrame);
    if (g.width() != Width || g.height() != Height)
        return false;
    if (!ProgramPlacesWindows())
        return true; // the compositor placed it, and tells no position
    // The manager keeps the frame's corner (north-west gravity) or the client's (static).
    const auto at = [&](const QMargins& M) {
        return std::int64_t{g.x()} - M.left() == Normal.Left &&
               std::int64_t{g.y()} - M.top() == Normal.Top;
    };
    return at(Margins) || at(PlacedFrame);
}

bool ProgramPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The window tells its own bounds while maximised, and once it was placed with its normal
// frame; before that, and hidden, the bounds are those set.
bool TForm::ShowsOwnBounds() const {
    return Visible() && (IsMaximized(PlacedState(Window())) || FGeometry.Placed);
}

TBounds TForm::GetBounds() const {
    return ShowsOwnBounds()
               ? AtOwnPosition(TFormGeometry::Read(Window(), Frame()), FGeometry.Normal)
               : FGeometry.Normal;
}

TBounds TForm::GetNormalBounds() const {
    return Visible() && IsMaximized(PlacedState(Window())) ? FGeometry.Normal : GetBounds();
}

// The frame's margins as Qt knows them, or as the window manager estimated them while Qt knows
// none yet.
QMargins TForm::Frame() const {
    const QMargins margins = FrameMargins(Window());
    return margins.isNull() && !IsMaximized(PlacedState(Window())) ? FGeometry.EstimatedFrame
                                                                   : margins;
}

void TForm::PlaceNormalBounds(const TBounds& Value) {
    FGeometry.Normal = Value;
    // Maximised or minimised, the window is placed when it comes back to normal.
    if (Visible() && PlacedState(Window()) != Qt::WindowNoState)
        FGeometry.Placed = false;
    else
        Place();
}

// Whether the window shows in its normal frame, so that the frame's margins are the normal ones.
bool TForm::NormalFrameKnown() const {
    const QWindow* handle = Window().windowHandle();
    return Visible() && handle && handle->handle() && handle->windowStates() == Qt::WindowNoState &&
           (!FramesLate() || handle->isExposed());
}

// Puts the normal bounds with the frame the window has now; Placed first, as Qt may report the
// new geometry before it returns.
void TForm::Place() {
    FGeometry.Placed = NormalFrameKnown();
    FGeometry.PlacedFrame = Frame();
    const QRect before = FGeometry.Placed ? Window().windowHandle()->geometry() : QRect();
    FGeometry.Apply(Window(), FGeometry.PlacedFrame);
    if (FGeometry.Placed && FramesLate() && Window().windowHandle()->geometry() != before)
        ConfirmPlacement(before, Window().windowHandle()->geometry(), 0);
}

// A window manager may drop a request that comes while it restores the window (fluxbox does,
// for a moment after it unmaximises one), and then sends nothing back: Qt takes the window to
// be where it was asked to be. While the window is still where it was before, and so nothing
// else has moved it, it is asked again, a few times.
void TForm::ConfirmPlacement(const QRect& Before, const QRect& Asked, int Attempt) {
    constexpr int delays[] = {100, 300, 1000};
    if (Attempt >= static_cast<int>(std::size(delays)))
        return;
    QTimer::singleShot(delays[Attempt], &Window(), [this, Before, Asked, Attempt] {
        QRect held;
        if (!NormalFrameKnown() || !ServerGeometry(Window(), held) || held != Before)
            return;
        Reconfigure(Window(), Asked);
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
    if (IsMaximized(PlacedState(Window()))) {
        FGeometry.LeavingMaximized = FramesLate();
        return;
    }
    // The manager may hold the window maximised, in one direction or both, before Qt tells.
    if (!NormalFrameKnown() || PartlyMaximized(Window()))
        return;
    const bool restored = FGeometry.LeavingMaximized;
    if (restored) {
        if (SpansWorkArea(Window()))
            return;
        FGeometry.LeavingMaximized = false;
    }
    if (FGeometry.Placed) {
        PlacedFrameReported(Frame(), restored);
        return;
    }
    Place();
    // Maximised only once placed, so that the window manager restores it to these bounds.
    if (FWindowState == TWindowState::wsMaximized)
        Window().showMaximized();
}

// A report of a window placed already, its frame being Margins: back from maximised elsewhere
// than at Normal, it is placed there again; a frame told only now places it again while it
// holds its placement; otherwise its bounds are the user's.
void TForm::PlacedFrameReported(const QMargins& Margins, bool Restored) {
    if (SpansWorkArea(Window()))
        return; // between states, as a manager maximises one direction at a time
    const bool atNormal =
        AtOwnPosition(TFormGeometry::Read(Window(), Margins), FGeometry.Normal) == FGeometry.Normal;
    if (Restored)
        FGeometry.RestoreTries = atNormal ? 0 : 3;
    if (FGeometry.RestoreTries > 0) {
        // Restored elsewhere than it was before it was maximised (to what the manager kept
        // of an earlier request): back to those bounds, asked again while the manager
        // answers with its own for a few reports.
        if (atNormal) {
            FGeometry.RestoreTries = 0;
        } else {
            --FGeometry.RestoreTries;
            Place();
        }
    } else if (Margins != FGeometry.PlacedFrame) {
        if (FGeometry.HoldsPlacement(Window(), Margins))
            Place();
        else // moved or resized since: the user's bounds stand
            FGeometry.PlacedFrame = Margins;
    } else {
        FGeometry.Normal = AtOwnPosition(TFormGeometry::Read(Window(), Margins), FGeometry.Normal);
    }
}

// Hidden, the window keeps the bounds it had, to come back to them when shown again.
void TForm::Hidden() {
    if (FGeometry.Placed && !IsMaximized(PlacedState(Window())))
        FGeometry.Normal = AtOwnPosition(TFormGeometry::Read(Window(), Frame()), FGeometry.Normal);
    FGeometry.Placed = false;
    FGeometry.LeavingMaximized = false;
    FGeometry.RestoreTries = 0;
    FGeometry.AwaitingIconic = false;
}

void TForm::ApplyWindowState() {
    FGeometry.AwaitingIconic = false;
    switch (FWindowState) {
    case TWindowState::wsMaximized:
        // Maximised before it is framed, an X11 window is restored by the window manager to
        // bounds worked out without its normal frame; so it is shown normal first and
        // FrameReported maximises it.
        if (FGeometry.Placed || !FramesLate())
            Window().showMaximized();
        else if (!Window().isVisible())
            Window().showNormal();
        break;
    case TWindowState::wsMinimized:
        if (!Window().isVisible() && FramesLate())
            FGeometry.AwaitingIconic = true;
        Window().showMinimized();
        break;
    case TWindowState::wsNormal:
        Window().showNormal();
        break;
    }
}

// Maximise and restore set WindowState; minimising leaves it as it was, so the state to come
// back to is kept. A window mapped minimised is shown normal for a moment by some managers
// (mutter, KWin) before they minimise it: that is no restore.
void TForm::WindowStateChanged(bool Reported) {
    Qt::WindowStates s = Window().windowState();
    if (s & Qt::WindowMinimized) {
        if (Reported)
            FGeometry.AwaitingIconic = false;
        return;
    }
    if (FGeometry.AwaitingIconic)
        return;
    FWindowState = IsMaximized(s) ? TWindowState::wsMaximized : TWindowState::wsNormal;
    // Back to normal, the window may be placed now: no event need follow on X11, where a
    // manager may frame the window while it is minimised.
    if (FWindowState == TWindowState::wsNormal)
        FrameReported();
    if (!FShown && Window().isVisible()) {
        DoShow();
        Activated();
    }
}

// A user who activates a window mapped minimised has it, whatever its manager reported.
void TForm::ActivationChanged() {
    if (FGeometry.AwaitingIconic && Window().isActiveWindow()) {
        FGeometry.AwaitingIconic = false;
        WindowStateChanged(true);
    }
}

const TBounds& TForm::KeptNormalBounds() const noexcept {
    return FGeometry.Normal;
}

std::vector<TBounds> TForm::WorkAreas() const {
    std::vector<TBounds> areas;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        areas.push_back({a.x(), a.y(), a.width(), a.height()});
    }
    return areas;
}

void TFormGeometry::AskFrame() {
    if (FramesLate())
        FrameRequest = RequestFrameExtents();
}

void TForm::Show() {
    if (!FShown && FWindowState != TWindowState::wsMinimized)
        DoShow();
    if (FramesLate() && !Window().isVisible() && FWindowState != TWindowState::wsMinimized) {
        if (!FGeometry.FrameRequest.Probe) // shown again
            FGeometry.AskFrame();
        // Qt reads the extents only once the window is configured: until then, the estimate.
        FGeometry.EstimatedFrame = FrameExtentsAnswer(FGeometry.FrameRequest);
        Place();
    }
    DropFrameRequest(FGeometry.FrameRequest);
    ApplyWindowState();
    if (FWindowState != TWindowState::wsMinimized)
        Activated();
}

} // namespace plimo
