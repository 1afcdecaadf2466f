// The window on the second of two monitors side by side (1280 x 1024 each, the second's left
// edge at 1280): closed maximised there, it comes back maximised there and restores there.
#include "FrameFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

std::string Stored(int Left, int Top, int State) {
    TWindowEntries entries;
    entries.Left = std::to_string(Left);
    entries.Top = std::to_string(Top);
    entries.WindowState = std::to_string(State);
    return entries.File();
}

QWidget& Window() {
    return *FrameForm->Widget();
}

QScreen* Second() {
    return QGuiApplication::screens().value(1);
}

} // namespace

TEST_F(FrameTest, MaximisedOnTheSecondMonitorComesBackMaximisedThereAndRestoresThere) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const struct {
        const char* Case;
        int Left, Top;           // as stored
        QPoint MovedTo;          // where the user moves it before maximising; null: nowhere
        int SavedLeft, SavedTop; // the bounds the close writes
    } Cases[] = {
        {"shown there", 1500, 100, QPoint(), 1500, 100},
        {"moved there from the first", 100, 100, QPoint(1400, 200), 1400, 200},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        WriteIni(Stored(C.Left, C.Top, 0));
        RunOnce([&] {
            EXPECT_EQ(Window().frameGeometry(), QRect(C.Left, C.Top, 465, 355));
            if (!C.MovedTo.isNull()) {
                Window().move(C.MovedTo);
                uitest::ProcessEvents();
            }
            Window().showMaximized();
            uitest::ProcessEvents();
            EXPECT_EQ(Window().windowHandle()->screen(), Second());
        });
        EXPECT_EQ(ReadIni(), Stored(C.SavedLeft, C.SavedTop, 2));

        StartWindow();
        EXPECT_TRUE(Window().isMaximized());
        EXPECT_EQ(Window().windowHandle()->screen(), Second());
        EXPECT_EQ(Window().frameGeometry(), Second()->availableGeometry());
        Window().showNormal();
        uitest::ProcessEvents();
        EXPECT_EQ(Window().frameGeometry(), QRect(C.SavedLeft, C.SavedTop, 465, 355));
        EXPECT_TRUE(CloseWindow());
        uitest::App().DestroyForm(FrameForm);
        EXPECT_EQ(ReadIni(), Stored(C.SavedLeft, C.SavedTop, 0));
    }
    EXPECT_TRUE(uitest::Boxes().empty());
}
