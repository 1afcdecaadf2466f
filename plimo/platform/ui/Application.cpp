#include "plimo/platform/ui/Application.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/core/Text.h"
#include "plimo/platform/ui/Graphics.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSessionManager>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace plimo {

TApplication* TApplication::FCurrent = nullptr;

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

AnsiString TApplication::TitleOf(const AnsiString& ExeName) {
    std::size_t slash = LastDelimiter(HostPaths().Delimiters, ExeName);
    AnsiString name = slash == std::string::npos ? ExeName : ExeName.substr(slash + 1);
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.' && ByteType(name, i) == TMbcsByteType::mbSingleByte) {
            name.resize(i);
            break;
        }
    // A trail byte may be an ASCII letter's byte and is part of its character: left alone.
    for (std::size_t i = 1; i < name.size(); ++i)
        if (ByteType(name, i) == TMbcsByteType::mbSingleByte)
            name[i] = AsciiLower(name[i]);
    return name;
}

namespace {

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
    std::string what;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        what = "no display to show the window on: DISPLAY is not set";
    else
        what = FirstLine(StartMessages.empty() ? Text : StartMessages.front().Text);
    std::fprintf(stderr, "%s: %s\n", StartProgram, what.c_str());
    std::_Exit(1);
}

void ReplayStartMessages() {
    for (const TStartMessage& m : StartMessages) {
        QMessageLogContext context(nullptr, 0, nullptr, m.Category.c_str());
        if (StartHandlerBefore)
            StartHandlerBefore(m.Type, context, m.Text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.Type, context, m.Text)));
    }
    StartMessages.clear();
}

} // namespace

namespace {

// The title from the executable's path, else from the name Qt found for it, else none.
AnsiString TitleOfThisProgram(const TCustomApplication& App) {
    try {
        return TApplication::TitleOf(App.ExeName());
    } catch (const Exception&) {
        // A folder's name may be beyond the code page while the program's own name is not.
        try {
            return TApplication::TitleOf(
                FromQString(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
        } catch (const Exception&) {
            return {};
        }
    }
}

} // namespace

TApplication::TApplication(int& Argc, char** Argv) {
    if (!QCoreApplication::instance())
        StartQt(Argc > 0 && Argv && Argv[0] ? Argv[0] : "");
    FCurrent = this;
    FTitle = TitleOfThisProgram(*this);
    QString name = QString::fromStdString(AnsiToUtf8Shown(FTitle));
    // Not the display name: on X11 Qt would append it to every window title.
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    FollowSession();
}

// Qt would take options of its own from the command line (-platform, -style, -reverse,
// -qwindowtitle and the rest); the program reads none.
void TApplication::StartQt(const char* Argv0) {
    FQtName = Argv0;
    FQtArgv[0] = FQtName.data();
    std::size_t slash = FQtName.rfind('/');
    StartProgram = FQtName.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    StartHandlerBefore = qInstallMessageHandler(StartMessageHandler);
    FQtApp = std::make_unique<QApplication>(FQtArgc, FQtArgv);
    qInstallMessageHandler(StartHandlerBefore);
    ReplayStartMessages();
}

void TApplication::FollowSession() {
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
    std::string key = Manager.sessionKey().toStdString();
    if (key == FSessionKey)
        return;
    FSessionKey = std::move(key);
    RunHandler([&] {
        auto mayShow = [&] { return Manager.allowsErrorInteraction(); };
        for (auto& f : FForms)
            if (!f.Form->SessionCloseQuery(mayShow)) {
                Manager.cancel();
                break;
            }
    });
}

TApplication::~TApplication() {
    FQuitFilter.reset();
    while (!FForms.empty()) {
        TOwnedForm last = std::move(FForms.back());
        FForms.pop_back();
        if (last.Form.get() == FMainForm)
            FMainForm = nullptr;
        last.Form.reset();
        if (last.Forget)
            last.Forget();
    }
    FIcon.reset();
    FCurrent = nullptr;
    FQtApp.reset();
}

void TApplication::AddForm(std::unique_ptr<TForm> Form, std::function<void()> Forget) {
    if (!FMainForm)
        FMainForm = Form.get();
    FForms.push_back({std::move(Form), std::move(Forget)});
}

void TApplication::DestroyForm(TForm* Form) {
    auto it = std::find_if(FForms.begin(), FForms.end(),
                           [Form](const TOwnedForm& F) { return F.Form.get() == Form; });
    if (it == FForms.end())
        return;
    TOwnedForm owned = std::move(*it);
    FForms.erase(it);
    if (FMainForm == Form)
        FMainForm = FForms.empty() ? nullptr : FForms.front().Form.get();
    owned.Form.reset();
    if (owned.Forget)
        owned.Forget();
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
    FMainForm->Widget()->setWindowIconText(QString::fromStdString(AnsiToUtf8Shown(FTitle)));
    FMainForm->Show();
    FRunning = true;
    int result = QCoreApplication::exec();
    FRunning = false;
    return result;
}

// Qt keeps an exit asked for outside its loop and would end the next modal loop at once.
void TApplication::Terminate() {
    if (FRunning)
        QCoreApplication::exit(0);
}

void TApplication::SetIcon(const char* const* Xpm) {
    FIcon = std::make_unique<QIcon>(QPixmap(Xpm));
    QGuiApplication::setWindowIcon(*FIcon);
    for (auto& f : FForms)
        if (QWidget* w = f.Form->Widget())
            w->setWindowIcon(*FIcon);
}

} // namespace plimo
