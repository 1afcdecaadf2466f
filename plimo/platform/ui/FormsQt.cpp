/*
 * Builds the form from three nested Qt widgets: the top-level window, a scroll area filling it and
 * a client widget inside that. The window passes Qt's events to the form, which updates its frame,
 * state, focus and client size from them. Closing takes one path whoever asks: TForm::Close and
 * CloseWithoutAsking both call the window's close(), and closeEvent decides. A change of size or
 * of auto-scrolling ends in UpdateClientExtent, which fits the client to the viewport and the
 * controls.
 */
#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Application.h"
#include "plimo/platform/ui/ErrorBox.h"
#include "plimo/platform/ui/GraphicsValues.h"
#include "plimo/platform/ui/Widgets.h"
#include "plimo/platform/ui/internal/FormGeometryQt.h"

#include <QCloseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>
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
        // Qt handles the event first, running resizeEvent, changeEvent or closeEvent from here, so
        // on a resize the client already has its new extent when FrameReported runs.
        bool result = QWidget::event(Event);
        switch (Event->type()) {
        case QEvent::Show:
            // The QWindow exists only once the native window has been created, so the filter waits
            // for a show.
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
        // Expose events go to the QWindow, not to the widget, so event() does not see them.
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
        // Null while the constructor is still building the window. No layout holds the scroll
        // area, so it is sized here, before UpdateClientExtent measures its viewport.
        if (FForm.FScrollArea)
            FForm.FScrollArea->setGeometry(rect());
        FForm.UpdateClientExtent();
    }
    void closeEvent(QCloseEvent* Event) override {
        // An ignored event makes close() return false, which is what TForm::Close reports.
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

TForm::TForm(TComponent* AOwner)
    : TControl(AOwner), FGeometryHolder(std::make_unique<TFormGeometry>()),
      FGeometry(*FGeometryHolder) {
    FWindow = std::make_unique<TFormWindow>(*this);
    FScrollArea = new QScrollArea(FWindow.get()); // owned by the window
    FScrollArea->setFrameShape(QFrame::NoFrame);
    // UpdateClientExtent alone sizes the client; a resizable widget would be resized by the scroll
    // area too.
    FScrollArea->setWidgetResizable(false);
    FScrollArea->setFocusPolicy(Qt::NoFocus);
    FClient = new QWidget; // owned by the scroll area
    FScrollArea->setWidget(FClient);
    Place();
    if (const TApplication* app = TApplication::Current(); app && app->GetIcon())
        FWindow->setWindowIcon(*app->GetIcon());
    SetWidget(FWindow.get(), FClient);
    SetColor(clBtnFace);
    FGeometry.AskFrame();
}

TForm::~TForm() {
    DropFrameRequest(FGeometry.FrameRequest);
    // The controls go while the window they sit in is still there.
    DestroyComponents();
    GetFont().OnChange = nullptr;
    FWindow.reset();
}

QWidget& TForm::Window() const {
    return *FWindow;
}

bool TForm::Visible() const {
    return FWindow && FWindow->isVisible();
}

void TForm::FocusFirstStop(TControl& Stop) {
    if (QWidget* w = Stop.Widget())
        w->setFocus(Qt::ActiveWindowFocusReason);
}

// A screen reader names a control from its caption's buddy, whatever the widgets' order.
void TForm::ArrangeControls(const std::vector<TControl*>& Stops, const std::vector<TControl*>&) {
    // Links neighbours in ascending order: for A, B, C first A to B, then B to C. Fewer than two
    // stops change nothing.
    for (std::size_t i = 1; i < Stops.size(); ++i)
        QWidget::setTabOrder(Stops[i - 1]->Widget(), Stops[i]->Widget());
}

void TForm::CloseWithoutAsking() {
    // The window is the timer's context, so destroying it first cancels the call. closeEvent skips
    // the question only if FClosingWithoutSaving is set by then.
    QTimer::singleShot(0, FWindow.get(), [this] { FWindow->close(); });
}

bool TForm::Close() {
    return FWindow->close();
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
    // Set before UpdateClientExtent, which reads it.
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
    // QRect::right() is left + width - 1, hence the + 1: a control at 10, 100 wide, needs an
    // extent of 110.
    for (TControl* c : Controls())
        if (QWidget* w = c->Widget())
            extent =
                extent.expandedTo(QSize(w->geometry().right() + 1, w->geometry().bottom() + 1));
    // The viewport's size as if no bar showed, so the result does not depend on the bars now
    // visible.
    QSize view = FScrollArea->maximumViewportSize();
    if (FAutoScroll) {
        int bar = FScrollArea->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // One bar can call for the other. With a bar of 16, a view of 300x200 and controls
        // covering 290x250, v is true; then 290 > 284 makes h true, and the view becomes 284x184.
        bool h = extent.width() > view.width(), v = extent.height() > view.height();
        if (h && !v)
            v = extent.height() > view.height() - bar;
        if (v && !h)
            h = extent.width() > view.width() - bar;
        view -= QSize(v ? bar : 0, h ? bar : 0);
    }
    // Without auto-scrolling the client is just the viewport's size, and controls beyond it are
    // cut off.
    FClient->resize(view.expandedTo(FAutoScroll ? extent : QSize(0, 0)));
}

} // namespace plimo
