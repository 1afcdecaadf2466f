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
        return Result;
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
        if (TApplication* App = TApplication::Current(); App && App->MainForm() == &FForm)
            App->Terminate();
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
    if (const TApplication* App = TApplication::Current(); App && App->GetIcon())
        FWindow->setWindowIcon(*App->GetIcon());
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
    if (OnCloseQuery && !RunHandler([&] { OnCloseQuery(this, CanClose); }))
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
        if (TApplication* App = TApplication::Current(); Show && App)
            App->HandleException(std::current_exception());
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

} // namespace plimo
