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
#include <QScrollArea>
#include <QScrollBar>
#include <QSessionManager>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

} // namespace

TBounds TFormGeometry::Read(const QWidget& Window) {
    const QWindow* Handle = Window.windowHandle();
    if (!Handle)
        return {};
    QRect G = Handle->geometry();
    QMargins M = Handle->frameMargins();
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
    const int Width =
        Clamped(std::int64_t{Normal.Width} - Margins.left() - Margins.right(), 1, QWIDGETSIZE_MAX);
    const int Height =
        Clamped(std::int64_t{Normal.Height} - Margins.top() - Margins.bottom(), 1, QWIDGETSIZE_MAX);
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

bool TForm::Visible() const {
    return FWindow && FWindow->isVisible();
}

// The window tells its own bounds while maximised, and once it was placed with its normal
// frame; before that, and hidden, the bounds are those set.
bool TForm::ShowsOwnBounds() const {
    return Visible() && (IsMaximized(PlacedState(*FWindow)) || FGeometry.Placed);
}

TBounds TForm::GetBounds() const {
    return ShowsOwnBounds() ? TFormGeometry::Read(*FWindow) : FGeometry.Normal;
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
    FGeometry.Apply(*FWindow, FrameMargins(*FWindow));
}

// Until the window is placed its reports say when its normal frame is known; from then on the
// window keeps its own bounds, and a window manager restores it to them. An X11 window manager
// tells the normal state before it frames the window anew: until the frame differs from the
// maximised one, it is still that one.
void TForm::FrameReported() {
    if (IsMaximized(PlacedState(*FWindow))) {
        FGeometry.MaximizedFrame = FrameMargins(*FWindow);
        return;
    }
    if (FGeometry.Placed || !NormalFrameKnown())
        return;
    if (FramesLate() && !FGeometry.MaximizedFrame.isNull() &&
        FrameMargins(*FWindow) == FGeometry.MaximizedFrame)
        return;
    FGeometry.MaximizedFrame = QMargins();
    Place();
    // Maximised only once placed, so that the window manager restores it to these bounds.
    if (FWindowState == TWindowState::wsMaximized)
        FWindow->showMaximized();
}

// Hidden, the window keeps the bounds it had, to come back to them when shown again.
void TForm::Hidden() {
    if (FGeometry.Placed && !IsMaximized(PlacedState(*FWindow)))
        FGeometry.Normal = TFormGeometry::Read(*FWindow);
    FGeometry.Placed = false;
    FGeometry.MaximizedFrame = QMargins();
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
        // FrameReported maximises it.
        if (FGeometry.Placed || !FramesLate())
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
    FWindowState = IsMaximized(S) ? TWindowState::wsMaximized : TWindowState::wsNormal;
    // Elsewhere the platform has framed the window for its new state already.
    if (FWindowState == TWindowState::wsNormal && !FramesLate())
        FrameReported();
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

// Nothing is left to set up once the constructor has run; the start-up's step all the same.
void TApplication::Initialize() {}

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
