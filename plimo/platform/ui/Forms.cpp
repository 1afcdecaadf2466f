// The form's part that is the same on every platform: the published properties, the scaling,
// the tab order, the close question and the bounds a user can reach.
#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace plimo {

using namespace published;

namespace {

// X11 holds a window's position and size in 16 bits (Qt's xcb platform clamps to this), and so
// do Windows' window messages: the same bounds are refused on every platform.
constexpr int MaxCoordinate = 32767;

void CheckRange(int Value, int Low, int High) {
    if (Value < Low || Value > High)
        throw EConvertError(Format(SJIS("'%d' は %d から %d の範囲にありません"),
                                   {std::int64_t{Value}, std::int64_t{Low}, std::int64_t{High}}));
}

} // namespace

TBounds BoundsInReach(const TBounds& Bounds, const std::vector<TBounds>& WorkAreas) {
    using I = std::int64_t;
    // What of the title bar must lie on a work area for a user to drag the window by it.
    constexpr I strip = 24, grip = 48;
    const I l = Bounds.Left, t = Bounds.Top, w = Bounds.Width, h = Bounds.Height;
    const auto overlap = [](I A0, I A1, I B0, I B1) {
        return std::max<I>(0, std::min(A1, B1) - std::max(A0, B0));
    };
    const TBounds* target = nullptr;
    for (const TBounds& a : WorkAreas) {
        if (a.Width <= 0 || a.Height <= 0)
            continue;
        const I al = a.Left, at = a.Top, ar = al + a.Width, ab = at + a.Height;
        const bool titleOn = t >= at && t + std::min(strip, h) <= ab &&
                             overlap(l, l + w, al, ar) >= std::max<I>(1, std::min(grip, w));
        if (!titleOn)
            continue;
        if (w <= a.Width && h <= a.Height)
            return Bounds;
        target = target ? target : &a;
    }
    // Else the area the bounds overlap most, or the nearest one.
    if (!target) {
        std::pair<I, I> best{0, 0};
        for (const TBounds& a : WorkAreas) {
            if (a.Width <= 0 || a.Height <= 0)
                continue;
            const I al = a.Left, at = a.Top, ar = al + a.Width, ab = at + a.Height;
            const I shared = overlap(l, l + w, al, ar) * overlap(t, t + h, at, ab);
            const I gap =
                std::max<I>({0, al - (l + w), l - ar}) + std::max<I>({0, at - (t + h), t - ab});
            const std::pair<I, I> key{shared, -gap};
            if (!target || key > best) {
                best = key;
                target = &a;
            }
        }
    }
    if (!target)
        return Bounds;
    const I width = std::min<I>(w, target->Width), height = std::min<I>(h, target->Height);
    const I left = std::clamp<I>(l, target->Left, I{target->Left} + target->Width - width);
    const I top = std::clamp<I>(t, target->Top, I{target->Top} + target->Height - height);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
            static_cast<int>(height)};
}

void TForm::DoShow() {
    FShown = true;
    if (OnShow)
        RunHandler([this] { OnShow(this); });
    BringIntoReach();
    FShownBounds = KeptNormalBounds();
}

// Bounds that lie on no monitor, or whose title bar is out of reach, would leave the user a
// window that cannot be seen or dragged, and what a window manager does with them differs.
void TForm::BringIntoReach() {
    const TBounds reached = BoundsInReach(KeptNormalBounds(), WorkAreas());
    if (reached != KeptNormalBounds())
        RunHandler([&] { SetBounds(reached); });
}

// The first tab stop by TabOrder takes the focus when the window first becomes active.
void TForm::Activated() {
    if (FActivated)
        return;
    FActivated = true;
    TControl* first = nullptr;
    for (TControl* c : Controls())
        if (c->GetTabStop() && (!first || c->GetTabOrder() < first->GetTabOrder()))
            first = c;
    if (first)
        FocusFirstStop(*first);
}

void TForm::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    if (Visible())
        ApplyWindowState();
}

void TForm::SetBounds(const TBounds& Value) {
    CheckRange(Value.Left, -MaxCoordinate, MaxCoordinate);
    CheckRange(Value.Top, -MaxCoordinate, MaxCoordinate);
    CheckRange(Value.Width, 0, MaxCoordinate);
    CheckRange(Value.Height, 0, MaxCoordinate);
    PlaceNormalBounds(Value);
}

void TForm::SetBound(int TBounds::*Field, int Value) {
    TBounds b = GetBounds();
    b.*Field = Value;
    SetBounds(b);
}

// A close question that fails (a save that cannot be made) refuses the close, so that nothing
// is lost unasked; the error box lets the user close without saving all the same, or the
// window could not be closed but by killing the program.
bool TForm::CloseQuery() noexcept {
    bool canClose = true;
    if (!OnCloseQuery)
        return true;
    try {
        OnCloseQuery(this, canClose);
    } catch (...) {
        return AskCloseAnyway(std::current_exception());
    }
    return canClose;
}

bool TForm::AskCloseAnyway(std::exception_ptr Error) noexcept {
    TApplication* app = TApplication::Current();
    if (!app) {
        RunHandler([&] { std::rethrow_exception(Error); }); // says why on standard error
        return false;
    }
    return app->HandleException(Error, true) == TErrorBoxAnswer::CloseWithoutSaving;
}

bool TForm::SessionCloseQuery(const std::function<bool()>& MayShowErrors) {
    bool canClose = true;
    if (!OnCloseQuery)
        return true;
    try {
        OnCloseQuery(this, canClose);
    } catch (...) {
        bool show = false;
        try {
            show = MayShowErrors && MayShowErrors();
        } catch (...) {
        }
        // Unseen, the log-off is refused. Seen, the user may close without saving: the window
        // closes once the session manager has its answer, at a checkpoint too, which would
        // end nothing, since that is what the user chose.
        if (!show || !AskCloseAnyway(std::current_exception()))
            return false;
        FClosingWithoutSaving = true;
        CloseWithoutAsking();
    }
    return canClose;
}

void TForm::ScaleForm() {
    int ppi = Screen->PixelsPerInch();
    if (FPixelsPerInch > 0 && ppi != FPixelsPerInch) {
        // A height of -12 designed at 96 pixels per inch becomes -18 at 144. The font goes first,
        // since the text measured below depends on it.
        GetFont().SetHeight(MulDiv(GetFont().GetHeight(), ppi, FPixelsPerInch));
        FPixelsPerInch = ppi;
    }
    if (FTextHeight > 0) {
        int measured = TextHeightOf(GetFont());
        if (measured != FTextHeight) {
            for (TControl* c : Controls())
                c->ChangeScale(measured, FTextHeight);
            TBounds b = GetBounds();
            // Left and Top stay. A width of 320 designed for text 13 high becomes 394 when the
            // text measures 16.
            b.Width = MulDiv(b.Width, measured, FTextHeight);
            b.Height = MulDiv(b.Height, measured, FTextHeight);
            FTextHeight = measured;
            SetBounds(b);
        }
    }
}

// The controls by TabOrder, as Tab goes, each caption right before the control it names;
// captions that name none of them last, in creation order.
std::vector<TControl*> TForm::ReadingOrder() const {
    const std::vector<TControl*> controls = Controls();
    std::vector<TControl*> named, captions;
    for (TControl* c : controls) {
        auto* label = dynamic_cast<TLabel*>(c);
        (label ? captions : named).push_back(c);
    }
    std::stable_sort(named.begin(), named.end(),
                     [](TControl* A, TControl* B) { return A->GetTabOrder() < B->GetTabOrder(); });
    std::vector<TControl*> order;
    for (TControl* c : named) {
        for (TControl*& caption : captions)
            if (caption && static_cast<TLabel*>(caption)->GetFocusControl() == c)
                order.push_back(std::exchange(caption, nullptr));
        order.push_back(c);
    }
    for (TControl* caption : captions)
        if (caption)
            order.push_back(caption);
    return order;
}

void TForm::Loaded() {
    TControl::Loaded();
    if (FScaled)
        ScaleForm();
    std::vector<TControl*> stops;
    for (TControl* c : Controls())
        if (c->GetTabStop())
            stops.push_back(c);
    std::stable_sort(stops.begin(), stops.end(),
                     [](TControl* A, TControl* B) { return A->GetTabOrder() < B->GetTabOrder(); });
    ArrangeControls(stops, ReadingOrder());
    UpdateClientExtent();
}

const TClassInfo& TForm::StaticClassInfo() {
    // Static, so the WindowState lambda can use it without a capture.
    static constexpr TIdentValue<TWindowState> states[] = {
        {"wsNormal", TWindowState::wsNormal},
        {"wsMinimized", TWindowState::wsMinimized},
        {"wsMaximized", TWindowState::wsMaximized}};
    static const TClassInfo info(
        "TForm", &TControl::StaticClassInfo(), nullptr,
        {Prop<&TControl::SetCaption>("Caption", String),
         Prop<&TForm::SetPixelsPerInch>("PixelsPerInch", Integer),
         Prop<&TForm::SetTextHeight>("TextHeight", Integer),
         Prop<&TForm::SetScaled>("Scaled", Boolean),
         Prop<&TForm::SetAutoScroll>("AutoScroll", Boolean),
         // Accepted and ignored: creation events come in one order only here.
         {"OldCreateOrder", [](TComponent&, const TFormValue& V, TComponent&) { Boolean(V); }},
         Prop<&TForm::SetWindowState>("WindowState",
                                      [](const TFormValue& V) { return IdentValue(V, states); }),
         Event<&TForm::OnShow>("OnShow"),
         Event<&TForm::OnCloseQuery>("OnCloseQuery")});
    return info;
}

} // namespace plimo
