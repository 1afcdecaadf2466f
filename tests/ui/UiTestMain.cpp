/*
 * Runs the window tests inside one application object and gives them tools to watch it. main
 * writes a screen configuration, builds the application on it, keeps the platform's error box
 * aside and installs a recorder in its place before any test runs. The recorder and the accessors
 * share the variables below, so boxes and a changed answer carry over from test to test until a
 * test resets them.
 */
#include "UiTestMain.h"

#include "plimo/platform/ui/Register.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace uitest {

namespace {
TApplication* TheApp = nullptr;
std::vector<TErrorBox> TheBoxes;
TErrorBoxAnswer TheAnswer = TErrorBoxAnswer::Ok;
std::function<TErrorBoxAnswer(const TErrorBox&)> TheRealErrorBox;
} // namespace

const std::function<TErrorBoxAnswer(const TErrorBox&)>& RealErrorBox() {
    return TheRealErrorBox;
}

TErrorBoxAnswer& BoxAnswer() {
    return TheAnswer;
}

bool AnswerModal(const std::function<void()>& Show, const std::function<void(QWidget&)>& Look) {
    bool Seen = false;
    QTimer Poll;
    // Show blocks in the dialog's own event loop, so the timer must already be running to get in.
    // Seen keeps Look to one call, though the timer may fire again before the dialog closes.
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        QWidget* Dialog = QApplication::activeModalWidget();
        if (!Dialog || Seen)
            return;
        Seen = true;
        Look(*Dialog);
        // Called by name, so a plain QWidget will do; queued, so the dialog closes only after this
        // handler has returned.
        QMetaObject::invokeMethod(Dialog, "accept", Qt::QueuedConnection);
    });
    Poll.start(10);
    Show();
    return Seen;
}

TFifoTrap::TFifoTrap(std::string Path) : FPath(std::move(Path)) {
    if (mkfifo(FPath.c_str(), 0600) != 0)
        throw std::runtime_error("cannot create the FIFO " + FPath);
    // Started last, once the FIFO exists.
    FWatcher = std::thread([this] {
        while (!FStop) {
            // Opening the write end without blocking succeeds only while someone reads.
            int Fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (Fd >= 0) {
                FOpened = true;
                ::close(Fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

TFifoTrap::~TFifoTrap() {
    // Set before the join, which would otherwise wait forever on the loop.
    FStop = true;
    FWatcher.join();
    ::unlink(FPath.c_str());
}

TApplication& App() {
    return *TheApp;
}
std::vector<TErrorBox>& Boxes() {
    return TheBoxes;
}

TScratchDir::TScratchDir() {
    std::string Template = (std::filesystem::temp_directory_path() / "plimo-ui.XXXXXX").string();
    if (!mkdtemp(Template.data()))
        throw std::runtime_error("cannot create a scratch folder");
    FPath = Template;
}

TScratchDir::~TScratchDir() {
    std::error_code Ignored;
    // A folder left without write permission could not be emptied.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(FPath, Ignored);
}

void ProcessEvents() {
    // Events posted while one round runs can be handled in the next.
    for (int I = 0; I < 3; ++I)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace uitest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform's screen and frames come from its configuration file.
    uitest::TScratchDir ConfigDir;
    std::string Config = ConfigDir.Path() + "/offscreen.json";
    // The temporary stream closes at the end of this statement, so the file is complete before Qt
    // reads it.
    std::ofstream(Config) << R"({
  "synchronousWindowSystemEvents": true,
  "windowFrameMargins": true,
  "screens": [{"name": "Screen1", "x": 0, "y": 0, "width": 1280, "height": 1024,
               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})"
#ifdef UI_TEST_TWO_SCREENS
                             R"(,
              {"name": "Screen2", "x": 1280, "y": 0, "width": 1280, "height": 1024,
               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})"
#endif
                             R"(]
})";
    std::string Platform = "offscreen:configfile=" + Config;
    setenv("QT_QPA_PLATFORM", Platform.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", ConfigDir.Path().c_str(), 0);
    TApplication App(argc, argv);
    RegisterUiClasses(); // as the program's start-up does
    uitest::TheApp = &App;
    uitest::TheRealErrorBox = TApplication::ShowErrorBox;
    TApplication::ShowErrorBox = [](const TErrorBox& Box) {
        uitest::TheBoxes.push_back(Box);
        // TheAnswer counts only for a box that offers to close.
        return Box.OffersClose ? uitest::TheAnswer : TErrorBoxAnswer::Ok;
    };
    int Result = RUN_ALL_TESTS();
    uitest::TheApp = nullptr;
    return Result;
}
