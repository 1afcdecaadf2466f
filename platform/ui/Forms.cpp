#include "plimo/platform/ui/Forms.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/Published.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSessionManager>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cstdio>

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
class TFormWindow : public QWidget {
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
            if (!FForm.FFrameKnown)
                Dispatch([this] { FForm.FrameSettled(false); });
            else if (FForm.FBoundsPending)
                Dispatch([this] { FForm.ApplyPendingBounds(); });
            break;
        case QEvent::Hide:
            if (FForm.FFrameKnown && windowState() == Qt::WindowNoState) {
                QRect R = frameGeometry();
                FForm.FLeft = R.x(), FForm.FTop = R.y();
                FForm.FWidth = R.width(), FForm.FHeight = R.height();
            }
            break;
        default:
            break;
        }
        return Result;
    }
    // Exposed means mapped, and by then a window manager has framed the window, if it frames
    // it at all.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == windowHandle() && Event->type() == QEvent::Expose && !FForm.FFrameKnown &&
            windowHandle()->isExposed())
            Dispatch([this] { FForm.FrameSettled(true); });
        return false;
    }
    void changeEvent(QEvent* Event) override {
        QWidget::changeEvent(Event);
        if (Event->type() == QEvent::WindowStateChange)
            Dispatch([this] { FForm.WindowStateChanged(); });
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
    FWindow->resize(FWidth, FHeight);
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
QMargins FrameMargins(const QWidget& W) {
    const QWindow* Handle = W.windowHandle();
    return Handle ? Handle->frameMargins() : QMargins();
}
} // namespace

bool TForm::Visible() const {
    return FWindow && FWindow->isVisible();
}

// Once the frame is known the window itself tells its bounds; before that, what was set.
int TForm::GetLeft() const {
    return Visible() && FFrameKnown ? FWindow->frameGeometry().x() : FLeft;
}
int TForm::GetTop() const {
    return Visible() && FFrameKnown ? FWindow->frameGeometry().y() : FTop;
}
int TForm::GetWidth() const {
    return Visible() && FFrameKnown ? FWindow->frameGeometry().width() : FWidth;
}
int TForm::GetHeight() const {
    return Visible() && FFrameKnown ? FWindow->frameGeometry().height() : FHeight;
}

void TForm::SetLeft(int Value) {
    FLeft = GetLeft(), FTop = GetTop(), FWidth = GetWidth(), FHeight = GetHeight();
    FLeft = Value;
    ApplyBounds();
}
void TForm::SetTop(int Value) {
    FLeft = GetLeft(), FTop = GetTop(), FWidth = GetWidth(), FHeight = GetHeight();
    FTop = Value;
    ApplyBounds();
}
void TForm::SetWidth(int Value) {
    FLeft = GetLeft(), FTop = GetTop(), FWidth = GetWidth(), FHeight = GetHeight();
    FWidth = Value;
    ApplyBounds();
}
void TForm::SetHeight(int Value) {
    FLeft = GetLeft(), FTop = GetTop(), FWidth = GetWidth(), FHeight = GetHeight();
    FHeight = Value;
    ApplyBounds();
}

// Position with move (the frame's corner); client size is the outer size less the frame.
void TForm::ApplyBounds() {
    QMargins M = FrameMargins(*FWindow);
    FWindow->resize(std::max(1, FWidth - M.left() - M.right()),
                    std::max(1, FHeight - M.top() - M.bottom()));
    FWindow->move(FLeft, FTop);
}

// On X11 the frame is known only once the window manager has framed the window; then the
// bounds that were set are put again, so the outer size comes out as asked.
void TForm::FrameSettled(bool Exposed) {
    if (!FWindow->isVisible())
        return;
    bool Known = Exposed || !FrameMargins(*FWindow).isNull() ||
                 QGuiApplication::platformName() != QLatin1String("xcb");
    if (!Known)
        return;
    FFrameKnown = true;
    if (FWindow->windowState() == Qt::WindowNoState) {
        ApplyBounds();
        // Maximised only now, so that the window manager restores it to these bounds.
        if (FWindowState == TWindowState::wsMaximized)
            FWindow->showMaximized();
    } else {
        FBoundsPending = true;
        FPendingMargins = FrameMargins(*FWindow);
    }
}

// Shown maximised or minimised before the frame was known: once back in the normal state, the
// bounds to come back to are put again with the normal frame. A window manager may report that
// frame a moment after the state, so wait for it where the platform frames windows late.
void TForm::ApplyPendingBounds() {
    if (FWindow->windowState() != Qt::WindowNoState)
        return;
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        FrameMargins(*FWindow) == FPendingMargins)
        return;
    FBoundsPending = false;
    ApplyBounds();
}

void TForm::SetWindowState(TWindowState Value) {
    FWindowState = Value;
    if (Visible())
        ApplyWindowState();
}

void TForm::ApplyWindowState() {
    switch (FWindowState) {
    case TWindowState::wsMaximized:
        // Maximised before it is framed, an X11 window is restored by the window manager to
        // bounds worked out without its normal frame; so it is shown normal first and
        // FrameSettled maximises it.
        if (FFrameKnown || QGuiApplication::platformName() != QLatin1String("xcb"))
            FWindow->showMaximized();
        else if (!FWindow->isVisible())
            FWindow->showNormal();
        break;
    case TWindowState::wsMinimized:
        FWindow->showMinimized();
        break;
    case TWindowState::wsNormal:
        FWindow->showNormal();
        break;
    }
}

// Maximise and restore set WindowState; minimising leaves it as it was, so the state to come
// back to is kept.
void TForm::WindowStateChanged() {
    Qt::WindowStates S = FWindow->windowState();
    if (S & Qt::WindowMinimized)
        return;
    FWindowState = (S & (Qt::WindowMaximized | Qt::WindowFullScreen)) ? TWindowState::wsMaximized
                                                                      : TWindowState::wsNormal;
    // Shown maximised or minimised before the frame was known: the bounds to come back to
    // were set without it.
    if (FWindowState == TWindowState::wsNormal && FBoundsPending)
        ApplyPendingBounds();
    if (!FShown && FWindow->isVisible()) {
        DoShow();
        Activated();
    }
}

void TForm::DoShow() {
    FShown = true;
    if (OnShow)
        Dispatch([this] { OnShow(this); });
}

void TForm::Show() {
    if (!FShown && FWindowState != TWindowState::wsMinimized)
        DoShow();
    if (!FWindow->isVisible())
        ApplyBounds();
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
            FWidth = MulDiv(FWidth, Measured, FTextHeight);
            FHeight = MulDiv(FHeight, Measured, FTextHeight);
            FTextHeight = Measured;
            ApplyBounds();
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
    static const TClassInfo Info(
        "TForm", &TControl::StaticClassInfo(), nullptr,
        {{"Caption", [](TComponent& I, const TFormValue& V,
                        TComponent&) { As<TForm>(I).SetCaption(String(V)); }},
         {"PixelsPerInch", [](TComponent& I, const TFormValue& V,
                              TComponent&) { As<TForm>(I).SetPixelsPerInch(Integer(V)); }},
         {"TextHeight", [](TComponent& I, const TFormValue& V,
                           TComponent&) { As<TForm>(I).SetTextHeight(Integer(V)); }},
         {"Scaled", [](TComponent& I, const TFormValue& V,
                       TComponent&) { As<TForm>(I).SetScaled(Boolean(V)); }},
         {"AutoScroll", [](TComponent& I, const TFormValue& V,
                           TComponent&) { As<TForm>(I).SetAutoScroll(Boolean(V)); }},
         // Kept for descriptions written for the original platform; the order of creation
         // events does not differ here.
         {"OldCreateOrder", [](TComponent&, const TFormValue& V, TComponent&) { Boolean(V); }},
         {"WindowState",
          [](TComponent& I, const TFormValue& V, TComponent&) {
              static constexpr std::string_view Names[] = {"wsNormal", "wsMinimized",
                                                           "wsMaximized"};
              for (int S = 0; S < 3; ++S)
                  if (Ident(V) == Names[S]) {
                      As<TForm>(I).SetWindowState(static_cast<TWindowState>(S));
                      return;
                  }
              Fail("wsNormal, wsMinimized or wsMaximized");
          }},
         {"OnShow", [](TComponent& I, const TFormValue& V,
                       TComponent& Root) { As<TForm>(I).OnShow = Handler<TNotifyEvent>(Root, V); }},
         {"OnCloseQuery", [](TComponent& I, const TFormValue& V, TComponent& Root) {
              As<TForm>(I).OnCloseQuery = Handler<TCloseQueryEvent>(Root, V);
          }}});
    return Info;
}

// TApplication

std::function<void(const TErrorBox&)> TApplication::ShowErrorBox = [](const TErrorBox& Box) {
    QMessageBox MessageBox(QMessageBox::Critical, QString::fromStdString(Box.Title),
                           QString::fromStdString(Box.Text), QMessageBox::Ok);
    // The text quotes values from files: as rich text, <img src=...> would read what it names.
    MessageBox.setTextFormat(Qt::PlainText);
    MessageBox.exec();
};

namespace {} // namespace

AnsiString TApplication::TitleOf(const AnsiString& ExeName) {
    std::size_t Slash = LastDelimiter(HostPaths().Delimiters, ExeName);
    AnsiString Name = Slash == std::string::npos ? ExeName : ExeName.substr(Slash + 1);
    for (std::size_t I = 0; I < Name.size(); ++I)
        if (Name[I] == '.' && ByteType(Name, I) == TMbcsByteType::mbSingleByte) {
            Name.resize(I);
            break;
        }
    for (std::size_t I = 1; I < Name.size(); ++I)
        if (Name[I] >= 'A' && Name[I] <= 'Z' && ByteType(Name, I) == TMbcsByteType::mbSingleByte)
            Name[I] = static_cast<char>(Name[I] - 'A' + 'a');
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

} // namespace

TApplication::TApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance())
        FQtApp = std::make_unique<QApplication>(argc, argv);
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
    RegisterUiClasses();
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

TApplication* TApplication::Instance() noexcept {
    return TheApplication;
}

void TApplication::Initialize() {
    RegisterUiClasses();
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
