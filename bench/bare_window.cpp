// Plain Qt windows that Plimo's start-up is timed beside (bench/startup.sh); each exits when its
// window is closed.
//   bare_window           an empty window of Plimo's designed size and place: what start-up
//                         costs before any of Plimo's own work
//   bare_window --label   the same with one label, so that, as in any window that shows text,
//                         the fonts are set up before the window can be shown (a window without
//                         text puts that off until after it is shown)
//   bare_window --frame   Plimo's window built directly in C++: the same controls, texts, fonts,
//                         colours, places and sizes, with no form description and no store; the
//                         least a program can do to show that window. As Plimo does with its
//                         own, it reads the file of settings beside it (bare_window.ini, a copy
//                         of Plimo's) before the window shows and saves it again on closing, to
//                         a new file flushed to disk and renamed over the old (QSaveFile)
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QWidget>

#include <cstring>

namespace {

// As Plimo asks for its faces.
QFont Face(const char* Family, int Pixels, bool Bold = false, bool Italic = false) {
    QFont F;
    F.setFamilies({QString::fromLatin1(Family)});
    F.setPixelSize(Pixels);
    F.setBold(Bold);
    F.setItalic(Italic);
    F.setHintingPreference(QFont::PreferFullHinting);
    return F;
}

template <class W>
W* Place(W* Widget, const QFont& Font, int Left, int Top, int Width, int Height) {
    Widget->setFont(Font);
    Widget->setGeometry(Left, Top, Width, Height);
    return Widget;
}

void BuildFrame(QWidget& Window) {
    Window.setWindowTitle(QStringLiteral("bare_window_frame"));
    QPalette P = Window.palette();
    P.setColor(QPalette::Window, P.color(QPalette::Button));
    Window.setPalette(P);
    auto* Scroll = new QScrollArea(&Window); // everything below is owned by the window
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setGeometry(0, 0, 463, 330);
    auto* Client = new QWidget;
    Client->resize(463, 330);
    Scroll->setWidget(Client);

    const QFont Caption = Face("Ume P Gothic", 16, true), Plain = Face("Ume P Gothic", 12);
    struct {
        const char* Text;
        QFont Font;
        int Top, Width, Height;
    } const Labels[] = {
        {"アプリケーションの実行ファイル名", Caption, 16, 243, 16},
        {"アプリケーションのパラメータ保存ファイル名", Caption, 104, 316, 16},
        {"ここに適当な文字を書き込んで下さい。", Caption, 192, 281, 16},
        {"※ウィンドウの位置やサイズ、文字やフォントを適当に変更して終了すると", Plain, 280, 368,
         12},
        {"変更された内容がバラメータ保存ファイルに保存されます。", Plain, 296, 296, 12},
    };
    for (const auto& L : Labels)
        Place(new QLabel(QString::fromUtf8(L.Text), Client), L.Font, 16, L.Top, L.Width, L.Height);

    const QString Exe = QCoreApplication::applicationFilePath();
    int Top = 48;
    for (const QString& Text : {Exe, Exe + QStringLiteral(".ini")}) {
        auto* Panel = Place(new QLabel(Text, Client), Plain, 16, Top, 425, 33);
        Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        Panel->setLineWidth(1);
        Panel->setAlignment(Qt::AlignCenter);
        Top += 88;
    }

    auto* Edit = Place(new QLineEdit(QString::fromUtf8("東京都特許許可局"), Client),
                       Face("Ume P Mincho", 24, true, true), 16, 224, 425, 32);
    QPalette E = Edit->palette();
    E.setColor(QPalette::Text, Qt::blue);
    Edit->setPalette(E);
    Place(new QPushButton(QString::fromUtf8("フォント"), Client), Face("Ume P Gothic", 12, true),
          320, 184, 75, 25);
    Edit->setFocus();
    Edit->selectAll();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    bool frame = argc > 1 && std::strcmp(argv[1], "--frame") == 0;
    QWidget window;
    window.setWindowTitle(label ? QStringLiteral("bare_window_label")
                                : QStringLiteral("bare_window"));
    window.move(193, 126);
    window.resize(465, 355);
    if (label)
        new QLabel(QStringLiteral("FrameForm"), &window); // owned by the window
    const QString settingsPath = QCoreApplication::applicationFilePath() + QStringLiteral(".ini");
    QByteArray settings;
    if (frame) {
        if (QFile in(settingsPath); in.open(QIODevice::ReadOnly))
            settings = in.readAll();
        // Plimo's outer 465 x 355 under openbox's frame (1, 1, 20, 5).
        window.resize(463, 330);
        BuildFrame(window);
    }
    window.show();
    const int result = app.exec();
    if (!settings.isEmpty()) {
        QSaveFile out(settingsPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(settings) != settings.size() ||
            !out.commit())
            return 1;
    }
    return result;
}
