// The form: TForm, a top-level window whose bounds are its outer frame. Each platform's side
// gives it its window (TFormWindow) and what places that window (TFormGeometry).
#pragma once

#include "plimo/platform/ui/Controls.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMargins;
class QRect;
class QScrollArea;
class QWidget;

namespace plimo {

// The platform's top-level window of a form, and where it is to be; defined by each side.
class TFormWindow;
struct TFormGeometry;

enum class TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// A window's outer bounds, frame included, in screen pixels.
struct TBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TBounds&) const = default;
};

// Bounds that a user can reach on the given work areas (each monitor's area less its panels).
// Bounds whose title bar lies on a work area (its top strip, 24 pixels high and at least 48
// across, or the whole width of a narrower window) and that fit that area are returned as they
// are. Others are brought wholly onto the work area that holds their title bar, or else the
// one they overlap most, or else the nearest, and shrunk to its size where they are larger.
// Without work areas the bounds are returned as they are.
TBounds BoundsInReach(const TBounds& Bounds, const std::vector<TBounds>& WorkAreas);

// Whether a program may place its windows: a Wayland compositor places them itself and tells
// no program where, so there only their size and state are the program's.
bool ProgramPlacesWindows();

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm : public TControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Outer bounds, frame included: while maximised the maximised window's, while minimised or
    // hidden those it comes back to.
    TBounds GetBounds() const;
    // The bounds the window comes back to when restored: while maximised those it had before,
    // otherwise GetBounds().
    TBounds GetNormalBounds() const;
    // The normal bounds as the window was first shown: as OnShow left them, brought into reach.
    // Until then, the normal bounds.
    TBounds GetShownBounds() const { return FShownBounds.value_or(GetNormalBounds()); }
    // EConvertError for a bound beyond what the window system can place (16 bits on X11),
    // and nothing changes; while maximised the bounds are those it is restored to.
    void SetBounds(const TBounds& Value);
    int GetLeft() const override { return GetBounds().Left; }
    int GetTop() const override { return GetBounds().Top; }
    int GetWidth() const override { return GetBounds().Width; }
    int GetHeight() const override { return GetBounds().Height; }
    void SetLeft(int Value) override { SetBound(&TBounds::Left, Value); }
    void SetTop(int Value) override { SetBound(&TBounds::Top, Value); }
    void SetWidth(int Value) override { SetBound(&TBounds::Width, Value); }
    void SetHeight(int Value) override { SetBound(&TBounds::Height, Value); }

    TWindowState GetWindowState() const noexcept { return FWindowState; }
    void SetWindowState(TWindowState Value);

    int GetPixelsPerInch() const noexcept { return FPixelsPerInch; }
    void SetPixelsPerInch(int Value) { FPixelsPerInch = Value; }
    int GetTextHeight() const noexcept { return FTextHeight; }
    void SetTextHeight(int Value) { FTextHeight = Value; }
    bool GetScaled() const noexcept { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    bool GetAutoScroll() const noexcept { return FAutoScroll; }
    void SetAutoScroll(bool Value);

    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;

    // Makes the form visible in its WindowState, raising OnShow first when it becomes visible
    // for the first time and not minimised. Once OnShow has run, bounds that a user could not
    // reach on any monitor are brought onto the nearest one (see BoundsInReach); bounds set
    // later are used as they are.
    void Show();
    // As the window manager's close request: asks OnCloseQuery, closes when it agrees. What
    // OnCloseQuery raises refuses the close, unless the user chooses in the error box to close
    // without saving. True when the form closed.
    bool Close();
    bool Visible() const;
    // The session manager's question before log-off or shut-down: runs OnCloseQuery; what it
    // raises is shown only when MayShowErrors, in the box of a refused close. True when the
    // form agrees, or when the user chose there to close without saving: the form then closes
    // as soon as the message loop runs, without asking OnCloseQuery.
    // MayShowErrors is asked only when there is an error to show.
    bool SessionCloseQuery(const std::function<bool()>& MayShowErrors);

    // After the description is read: scaling, tab order, the controls' sizes.
    void Loaded() override;

protected:
    void CaptionChanged() override;
    void ColorChanged() override;

private:
    friend class TFormWindow; // forwards the window's events to the handlers below
    QWidget& Window() const;  // the top-level window, for code that needs no more of it
    bool CloseQuery() noexcept;
    // Tab goes from each stop to the next, in the order of Stops. Reading is the order in which
    // a screen reader meets the controls: each caption right before the control it names (its
    // FocusControl), the controls by TabOrder, Stops among them in their order. Each side keeps
    // what its platform follows.
    void ArrangeControls(const std::vector<TControl*>& Stops,
                         const std::vector<TControl*>& Reading);
    std::vector<TControl*> ReadingOrder() const;
    // Shows Error in the box of a refused close: true when the user chose to close all the same.
    bool AskCloseAnyway(std::exception_ptr Error) noexcept;
    // Closes the window as soon as the message loop runs, without asking OnCloseQuery.
    void CloseWithoutAsking();
    void DoShow();
    bool ShowsOwnBounds() const;
    // SetBounds with one bound changed and the others as they are now.
    void SetBound(int TBounds::*Field, int Value);
    bool NormalFrameKnown() const;
    QMargins Frame() const;
    void Place();
    void ConfirmPlacement(const QRect& Before, const QRect& Asked, int Attempt);
    void ApplyWindowState();
    void UpdateClientExtent();
    void ScaleForm();
    void FrameReported();
    void PlacedFrameReported(const QMargins& Margins, bool Restored);
    void Hidden();
    // Reported: the platform tells the state, rather than the window taking the one asked of it.
    void WindowStateChanged(bool Reported);
    // The first time the window becomes active: the first tab stop takes the focus.
    void Activated();
    void ActivationChanged();
    void BringIntoReach();
    // Each side's: the normal bounds the form keeps (where it is placed in the normal state and
    // comes back to), the work areas a user can reach (each monitor's area less its panels),
    // and the focus given to the first tab stop as the window becomes active.
    const TBounds& KeptNormalBounds() const noexcept;
    // SetBounds' side, its bounds in range: keeps them and places the window where it shows.
    void PlaceNormalBounds(const TBounds& Value);
    std::vector<TBounds> WorkAreas() const;
    void FocusFirstStop(TControl& Stop);

    std::unique_ptr<TFormWindow> FWindow;
    QScrollArea* FScrollArea = nullptr; // Qt's side: the window's scrolled area and client
    QWidget* FClient = nullptr;
    std::unique_ptr<TFormGeometry> FGeometryHolder;
    TFormGeometry& FGeometry;
    std::optional<TBounds> FShownBounds;
    TWindowState FWindowState = TWindowState::wsNormal;
    int FPixelsPerInch = 96;
    int FTextHeight = 0;
    bool FScaled = true;
    bool FAutoScroll = true;
    bool FShown = false;
    bool FActivated = false;
    bool FClosingWithoutSaving = false; // chosen in a session's error box: asked no more
};

} // namespace plimo
