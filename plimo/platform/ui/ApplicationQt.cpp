// The application object over Qt: the Qt application, the session manager, the loop, the icon.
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
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace plimo {

// What the Qt application is given for a command line, kept as long as Qt may read it, and
// what follows it.
class TNativeApplication {
public:
    void StartQt(const char* Argv0);
    // Answers the session manager's save requests, and ends the loop when the session ends.
    static void FollowSession(TApplication& App);
    static void SaveYourself(TApplication& App, QSessionManager& Manager);

    std::string QtName;
    char* QtArgv[2] = {};
    int QtArgc = 1;
    std::unique_ptr<QApplication> QtApp;
    std::unique_ptr<QObject> QuitFilter;
    std::string SessionKey; // of the last save-yourself answered
    std::unique_ptr<QIcon> Icon;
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

bool Set(const char* Name) {
    const char* value = std::getenv(Name);
    return value && *value;
}

// Plimo places its own window, which Wayland does not let a program do: in a Wayland session it
// goes through the session's X server (XWayland), unless the user chose a Qt platform. Without
// an X display it runs on Wayland, where the compositor places the window and the program
// keeps its size and state.
void PreferX11() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland =
        Set("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
    if (Set("QT_QPA_PLATFORM") || !wayland)
        return;
    setenv("QT_QPA_PLATFORM", Set("DISPLAY") ? "xcb" : "wayland", 1);
}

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

TApplication::TApplication(int& Argc, char** Argv)
    : FNative(std::make_unique<TNativeApplication>()) {
    if (!QCoreApplication::instance())
        FNative->StartQt(Argc > 0 && Argv && Argv[0] ? Argv[0] : "");
    FCurrent = this;
    FTitle = TitleOfThisProgram(*this);
    QString name = QString::fromStdString(AnsiToUtf8Shown(FTitle));
    // Not the display name: on X11 Qt would append it to every window title.
    QCoreApplication::setApplicationName(name);
    QGuiApplication::setDesktopFileName(name);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    TNativeApplication::FollowSession(*this);
}

// Qt would take options of its own from the command line (-platform, -style, -reverse,
// -qwindowtitle and the rest); the program reads none.
void TNativeApplication::StartQt(const char* Argv0) {
    PreferX11();
    TNativeApplication& n = *this;
    n.QtName = Argv0;
    n.QtArgv[0] = n.QtName.data();
    std::size_t slash = n.QtName.rfind('/');
    StartProgram = n.QtName.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    StartHandlerBefore = qInstallMessageHandler(StartMessageHandler);
    {
        // The font configuration (some 4 ms of reading its files) is loaded beside the Qt
        // application's start, which mostly waits on the display, rather than after it, when
        // the first caption is measured. Done once, either way, and safe on any thread.
        std::jthread fonts;
        try {
            fonts = std::jthread([] { FcInit(); });
        } catch (const std::system_error&) {
            // No thread to spare: Qt loads it when it needs it.
        }
        n.QtApp = std::make_unique<QApplication>(n.QtArgc, n.QtArgv);
    }
    qInstallMessageHandler(StartHandlerBefore);
    ReplayStartMessages();
}

void TNativeApplication::FollowSession(TApplication& App) {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [&App](QSessionManager& Manager) { SaveYourself(App, Manager); });
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, qApp,
                     [&App](QSessionManager& Manager) { SaveYourself(App, Manager); });
    App.FNative->QuitFilter = std::make_unique<TQuitFilter>(App);
    qApp->installEventFilter(App.FNative->QuitFilter.get());
}

// Every save-yourself of the session manager runs the close question once, whatever its type:
// Qt reports Global as a commit, Local as a state save and Both as a commit and then a state
// save under the same key. A checkpoint saves too, as it asks; only a shut-down can be refused.
// The interaction stays granted after cancel(): Qt then ends it with the shut-down cancelled,
// where an early release() would first tell the manager to go on.
void TNativeApplication::SaveYourself(TApplication& App, QSessionManager& Manager) {
    std::string key = Manager.sessionKey().toStdString();
    if (key == App.FNative->SessionKey)
        return;
    App.FNative->SessionKey = std::move(key);
    RunHandler([&] {
        auto mayShow = [&] { return Manager.allowsErrorInteraction(); };
        for (auto& f : App.FForms)
            if (!f.Form->SessionCloseQuery(mayShow)) {
                Manager.cancel();
                break;
            }
    });
}

TApplication::~TApplication() {
    FNative->QuitFilter.reset();
    DestroyForms();
    FNative->Icon.reset();
    FCurrent = nullptr;
    FNative->QtApp.reset();
}

// Minimised, the window waits iconified, as there is no taskbar entry of the application apart
// from its windows; OnShow runs when the user first restores it.
int TApplication::RunMainForm() {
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
    FNative->Icon = std::make_unique<QIcon>(QPixmap(Xpm));
    QGuiApplication::setWindowIcon(*FNative->Icon);
    for (auto& f : FForms)
        if (QWidget* w = f.Form->Widget())
            w->setWindowIcon(*FNative->Icon);
}

const QIcon* TApplication::GetIcon() const noexcept {
    return FNative->Icon.get();
}

} // namespace plimo
