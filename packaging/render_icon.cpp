// Renders the 32 x 32 program icon at the sizes a desktop asks for. Larger sizes make each pixel a
// square block, so they show the same picture; smaller ones are averaged, since dropping pixels
// would lose the picture's thin lines.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.xpm SIZE OUT.png [SIZE OUT.png ...]\n");
        return 2;
    }
    // The XPM reader lives in Qt's GUI module and wants its application object; no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImage icon(QString::fromLocal8Bit(argv[1]), "XPM");
    if (icon.isNull()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        const int size = std::atoi(argv[i]);
        const auto mode = size < icon.width() ? Qt::SmoothTransformation : Qt::FastTransformation;
        QImage out = icon.scaled(size, size, Qt::IgnoreAspectRatio, mode);
        if (size <= 0 || !out.save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
