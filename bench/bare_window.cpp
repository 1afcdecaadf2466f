// A bare Qt Widgets window of Plimo's designed size and place, and nothing else: what start-up
// costs before any of Plimo's own work. It exits when its window is closed. With --label it
// also holds one label, so that, as in any window that shows text, the fonts are set up before
// the window can be shown (a window without text puts that off until after it is shown).
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    QWidget window;
    window.setWindowTitle(label ? QStringLiteral("bare_window_label")
                                : QStringLiteral("bare_window"));
    window.move(193, 126);
    window.resize(465, 355);
    if (label)
        new QLabel(QStringLiteral("FrameForm"), &window); // owned by the window
    window.show();
    return app.exec();
}
