#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"
#include "plimo/platform/ui/Widgets.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace plimo {

using namespace published;

// The top-level window of a TForm: forwards the events that the form's properties follow.
class TFormWindow : public TWindowWidget {
public:
    explicit TFormWindow(TForm& Form) : FForm(Form) {}

protected:
    bool event(QEvent* Event) override {
        bool result = QWidget::event(Event);
        switch (Event->type()) {
        case QEvent::Show:
            if (windowHandle() && !FWatching) {
                windowHandle()->installEventFilter(this);
                FWatching = true;
            }
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            RunHandler([this] { FForm.FrameReported(); });
            break;
        case QEvent::Hide:
            // Spontaneous when the window manager minimises the window, which keeps its bounds.
            if (!Event->spontaneous())
                RunHandler([this] { FForm.Hidden(); });
            break;
        case QEvent::ActivationChange:
            RunHandler([this] { FForm.ActivationChanged(); });
            break;
        default:
            break;
        }
        return result;
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == windowHandle() && Event->type() == QEvent::Expose)
            RunHandler([this] { FForm.FrameReported(); });
        return false;
    }
    void changeEvent(QEvent* Event) override {
        QWidget::changeEvent(Event);
        if (Event->type() == QEvent::WindowStateChange)
            RunHandler(
                [this, reported = Event->spontaneous()] { FForm.WindowStateChanged(reported); });
    }
    void resizeEvent(QResizeEvent* Event) override {
        QWidget::resizeEvent(Event);
        if (FForm.FScrollArea)
            FForm.FScrollArea->setGeometry(rect());
        FForm.UpdateClientExtent();
    }
    void closeEvent(QCloseEvent* Event) override {
        if (!FForm.FClosingWithoutSaving && !FForm.CloseQuery()) {
            Event->ignore();
            return;
        }
        Event->accept();
        if (TApplication* app = TApplication::Current(); app && app->MainForm() == &FForm)
            app->Terminate();
    }

private:
    TForm& FForm;
    bool FWatching = false;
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
    if (const TApplication* app = TApplication::Current(); app && app->GetIcon())
        FWindow->setWindowIcon(*app->GetIcon());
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

QWidget& TForm::Window() const {
    return *FWindow;
}

bool TForm::Visible() const {
    return FWindow && FWindow->isVisible();
}

// The first tab stop by TabOrder takes the focus when the window becomes active.
void TForm::Activated() {
    if (FActivated)
        return;
    FActivated = true;
    TControl* first = nullptr;
    for (TControl* c : Controls())
        if (c->GetTabStop() && c->Widget() && (!first || c->GetTabOrder() < first->GetTabOrder()))
            first = c;
    if (first)
        first->Widget()->setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm::Close() {
    return FWindow->close();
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
        QTimer::singleShot(0, FWindow.get(), [this] { FWindow->close(); });
    }
    return canClose;
}

void TForm::CaptionChanged() {
    FWindow->setWindowTitle(ToQString(GetCaption()));
}

void TForm::ColorChanged() {
    TControl::ColorChanged();
    for (QWidget* w : {static_cast<QWidget*>(FClient), FScrollArea->viewport()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, ToQColor(GetColor()));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
}

void TForm::SetAutoScroll(bool Value) {
    FAutoScroll = Value;
    Qt::ScrollBarPolicy policy = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    FScrollArea->setHorizontalScrollBarPolicy(policy);
    FScrollArea->setVerticalScrollBarPolicy(policy);
    UpdateClientExtent();
}

// The client area covers the viewport and every control; the scroll bars show the rest.
void TForm::UpdateClientExtent() {
    if (!FClient || !FScrollArea)
        return;
    QSize extent(0, 0);
    for (TControl* c : Controls())
        if (QWidget* w = c->Widget())
            extent =
                extent.expandedTo(QSize(w->geometry().right() + 1, w->geometry().bottom() + 1));
    QSize view = FScrollArea->maximumViewportSize();
    if (FAutoScroll) {
        int bar = FScrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        bool h = extent.width() > view.width(), v = extent.height() > view.height();
        if (h && !v)
            v = extent.height() > view.height() - bar;
        if (v && !h)
            h = extent.width() > view.width() - bar;
        view -= QSize(v ? bar : 0, h ? bar : 0);
    }
    FClient->resize(view.expandedTo(FAutoScroll ? extent : QSize(0, 0)));
}

void TForm::ScaleForm() {
    int ppi = Screen->PixelsPerInch();
    if (FPixelsPerInch > 0 && ppi != FPixelsPerInch) {
        GetFont().SetHeight(MulDiv(GetFont().GetHeight(), ppi, FPixelsPerInch));
        FPixelsPerInch = ppi;
    }
    if (FTextHeight > 0) {
        int measured = TextHeightOf(GetFont());
        if (measured != FTextHeight) {
            for (TControl* c : Controls())
                c->ChangeScale(measured, FTextHeight);
            TBounds b = GetBounds();
            b.Width = MulDiv(b.Width, measured, FTextHeight);
            b.Height = MulDiv(b.Height, measured, FTextHeight);
            FTextHeight = measured;
            SetBounds(b);
        }
    }
}

void TForm::Loaded() {
    TControl::Loaded();
    if (FScaled)
        ScaleForm();
    std::vector<TControl*> stops;
    for (TControl* c : Controls())
        if (c->GetTabStop() && c->Widget())
            stops.push_back(c);
    std::stable_sort(stops.begin(), stops.end(),
                     [](TControl* A, TControl* B) { return A->GetTabOrder() < B->GetTabOrder(); });
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
    UpdateClientExtent();
}

const TClassInfo& TForm::StaticClassInfo() {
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
