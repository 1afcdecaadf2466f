// A bare Qt Widgets window of Plimo's designed size and place, and nothing else: what start-up
// costs before any of Plimo's own work. It exits when its window is closed.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare_window"));
    window.move(193, 126);
    window.resize(465, 355);
    window.show();
    return app.exec();
}
