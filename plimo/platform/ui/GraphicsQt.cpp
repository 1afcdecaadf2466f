/*
 * Carries out the drawing side of the fonts and colours with Qt. ToQFont is the centre: the
 * measuring functions and ShowTextFont all start from its result, so what is measured and what is
 * drawn share one face and pixel size. HasOwnBold then decides whether a bold must be imitated,
 * which widens the measured text and makes ShowTextFont put a TOverstrike on the box. That effect
 * repaints the box's finished picture, with the colours of the box's palette at that moment.
 */
#include "plimo/platform/ui/Graphics.h"

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/internal/Rounding.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace plimo {

using native::ClampToInt;
using native::MulDiv64;

namespace {

// The system colours the window uses, as the toolkit's palette roles.
QPalette::ColorRole SystemRole(TColor Color) {
    switch (Color) {
    case clWindow:
        return QPalette::Base;
    case clWindowText:
        return QPalette::WindowText;
    case clBtnFace:
        return QPalette::Button;
    default:
        return QPalette::Window;
    }
}

} // namespace

QColor ToQColor(TColor Color) {
    // System colours have the top bit set and are therefore negative. The palette is asked on each
    // call, so a later palette change is picked up. In a plain colour red is the low byte:
    // clMaroon, 0x000080, gives red 128.
    if (Color < 0) {
        QPalette palette = QGuiApplication::palette();
        return palette.color(QPalette::Active, SystemRole(Color));
    }
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

int TScreen::PixelsPerInch() const {
    // Screens are known only to a QGuiApplication, so without one, or with a plain
    // QCoreApplication, the fallback applies.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 96;
    int dpi = static_cast<int>(std::lround(primary->logicalDotsPerInchY()));
    return dpi > 0 ? dpi : 96;
}

QString SubstituteFace(const AnsiString& Name) {
    // Converted once: a face name is looked up at every font change.
    static const std::vector<AnsiString> faces = [] {
        std::vector<AnsiString> cp932;
        for (const TFaceStandIn& f : FaceStandIns)
            cp932.push_back(Utf8ToAnsi(f.Face));
        return cp932;
    }();
    // The vector keeps the order of FaceStandIns, so one index serves both.
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (Name == faces[i])
            return QString::fromLatin1(FaceStandIns[i].StandIn);
    try {
        return ToQString(Name);
    } catch (const Exception&) {
        // An empty name instead of an exception lets ToQFont still return a font for a name that
        // cannot be converted.
        return QString();
    }
}

QFont ToQFont(const TFont& Font) {
    QFont f;
    f.setFamilies({SubstituteFace(Font.GetName())});
    // 64 bits: INT_MIN has no positive int, and Qt takes pixel sizes from 1 to INT_MAX.
    std::int64_t height = Font.GetHeight();
    // A height of 0 stands for 9 points, which is -12 at 96 pixels per inch.
    if (height == 0)
        height = -MulDiv(9, Screen->PixelsPerInch(), 72);
    if (height < 0) {
        f.setPixelSize(ClampToInt(-height, 1));
    } else {
        // A cell height: find the em size whose ascent plus descent make it.
        f.setPixelSize(ClampToInt(height, 1));
        QFontMetrics m(f);
        std::int64_t cell = std::int64_t{m.ascent()} + m.descent();
        // The trial size is scaled once in proportion: for a height of 16 whose trial cell
        // measures 20, 16 * 16 / 20 = 12.8 gives 13 pixels. Rounding can leave the final cell
        // slightly off. The trial runs before the styles are set, so bold or italic does not alter
        // the pixel size.
        if (cell > 0 && cell != height)
            f.setPixelSize(ClampToInt(MulDiv64(height, height, cell), 1));
    }
    TFontStyles s = Font.GetStyle();
    f.setBold(s.Contains(TFontStyle::fsBold));
    f.setItalic(s.Contains(TFontStyle::fsItalic));
    f.setUnderline(s.Contains(TFontStyle::fsUnderline));
    f.setStrikeOut(s.Contains(TFontStyle::fsStrikeOut));
    // Whole-pixel glyph metrics, as the platform's captions are measured and laid out.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

int TextHeightOf(const TFont& Font) {
    QFontMetrics m(ToQFont(Font));
    return m.ascent() + m.descent();
}

namespace {
bool HasOwnBold(const QFont& F) {
    // QFontInfo gives the family actually matched, which can differ from the one asked for; its
    // styles are the ones that count.
    QString family = QFontInfo(F).family();
    for (const QString& style : QFontDatabase::styles(family))
        if (QFontDatabase::weight(family, style) >= QFont::Bold)
            return true;
    return false;
}
} // namespace

bool SynthesizesBold(const TFont& Font) {
    return Font.GetStyle().Contains(TFontStyle::fsBold) && !HasOwnBold(ToQFont(Font));
}

QSize TextSizeOf(const TFont& Font, const QString& Text) {
    const QFont f = ToQFont(Font);
    const QFontMetrics m(f);
    int width = m.horizontalAdvance(Text);
    // The extra pixel is added once per text, not per character: an advance of 40 becomes 41.
    // Empty text stays 0 wide.
    if (!Text.isEmpty() && Font.GetStyle().Contains(TFontStyle::fsBold) && !HasOwnBold(f))
        ++width;
    return {width, m.ascent() + m.descent()};
}

int TextWidthOf(const TFont& Font, const QString& Text) {
    return TextSizeOf(Font, Text).width();
}

namespace {

// Strikes what the box draws inside its frame a second time, a pixel to the right. A pixel is
// read as text or selected text over its background by its colour, so both keep their own.
class TOverstrike : public QGraphicsEffect {
public:
    explicit TOverstrike(QWidget& Box) : QGraphicsEffect(&Box), FBox(&Box) {}

protected:
    void draw(QPainter* Painter) override {
        QPoint offset;
        // RGB32 gives each pixel the 32-bit layout that Strike reads through QRgb pointers.
        QImage image = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        if (FBox) {
            const QPalette& p = FBox->palette();
            // Both pairs must be filled before Strike, which classifies and mixes by them.
            FPairs[0] = PairOf(p.color(QPalette::Base), p.color(QPalette::Text));
            FPairs[1] = PairOf(p.color(QPalette::Highlight), p.color(QPalette::HighlightedText));
            int frame = FBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FBox);
            // The frame is left out so that its lines are not struck twice as if they were text.
            Strike(image, image.rect().adjusted(frame, frame, -frame, -frame));
        }
        Painter->save();
        // The picture and its offset are already in device coordinates; the painter's own
        // transform would move it a second time.
        Painter->setWorldTransform(QTransform());
        Painter->drawImage(offset, image);
        Painter->restore();
    }

private:
    // A background and its ink as channels, and the step from one to the other.
    struct TPair {
        int Back[3], Ink[3];
        // Length is the squared length of Step, the divisor Classify needs. Black on white has
        // steps of -255 and a Length of 195075.
        float Step[3], Length;
    };
    struct TCoverage {
        int Pair;
        float Ink; // 0 background to 1 ink
    };

    static TPair PairOf(const QColor& Back, const QColor& Ink) {
        TPair p{
            {Back.red(), Back.green(), Back.blue()}, {Ink.red(), Ink.green(), Ink.blue()}, {}, 0};
        for (int k = 0; k < 3; ++k) {
            p.Step[k] = float(p.Ink[k] - p.Back[k]);
            p.Length += p.Step[k] * p.Step[k];
        }
        return p;
    }

    // Projects the pixel's colour onto the line from background to ink of each pair and keeps the
    // pair it lies closest to, the first one on a tie. With black on white, a grey of 191 lies 64
    // of 255 steps along, an ink of about 0.25.
    TCoverage Classify(QRgb Pixel) const {
        const int channels[3] = {qRed(Pixel), qGreen(Pixel), qBlue(Pixel)};
        TCoverage best{-1, 0};
        float bestMiss = 0;
        for (int i = 0; i < 2; ++i) {
            const TPair& pair = FPairs[i];
            // Equal background and ink leave no line to project on and would divide by zero. If
            // both pairs are skipped, Pair stays -1 and Strike leaves the pixel alone.
            if (pair.Length < 1)
                continue;
            float v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = float(channels[k] - pair.Back[k]);
            const float* d = pair.Step;
            float c =
                std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / pair.Length, 0.0f, 1.0f);
            float miss = 0;
            for (int k = 0; k < 3; ++k)
                miss += (v[k] - c * d[k]) * (v[k] - c * d[k]);
            if (best.Pair < 0 || miss < bestMiss)
                best = {i, c}, bestMiss = miss;
        }
        return best;
    }

    // The reverse of Classify; Pair must be 0 or 1.
    QRgb Mix(int Pair, float Ink) const {
        const TPair& pair = FPairs[Pair];
        auto channel = [Ink, &pair](int K) {
            return static_cast<int>(
                std::lround(float(pair.Back[K]) + Ink * float(pair.Ink[K] - pair.Back[K])));
        };
        return qRgb(channel(0), channel(1), channel(2));
    }

    // Most of a box is runs of one colour (its background above all): a pixel like the one
    // before it is read as that one was.
    void Strike(QImage& Image, QRect Area) const {
        Area &= Image.rect();
        for (int y = Area.top(); y <= Area.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
            TCoverage left{-1, 0};
            QRgb leftPixel = 0;
            for (int x = Area.left(); x <= Area.right(); ++x) {
                const QRgb pixel = line[x];
                // In the first column leftPixel does not hold a pixel yet, so it must not be
                // compared.
                TCoverage here = x > Area.left() && pixel == leftPixel ? left : Classify(pixel);
                // The darker coverage wins, and only within one pair, so ink does not spill over
                // the edge of a selection.
                if (here.Pair >= 0 && here.Pair == left.Pair && left.Ink > here.Ink)
                    line[x] = Mix(here.Pair, left.Ink);
                // The coverage as read is kept, not the one just written. A row of ink 1, 0, 0
                // thus becomes 1, 1, 0; carrying the written value on would smear the ink to the
                // end of the row.
                left = here;
                leftPixel = pixel;
            }
        }
    }

    QPointer<QWidget> FBox;
    TPair FPairs[2];
};

} // namespace

void ShowTextFont(QWidget& Box, const TFont& Font) {
    QFont f = ToQFont(Font);
    auto* struck = dynamic_cast<TOverstrike*>(Box.graphicsEffect());
    if (SynthesizesBold(Font)) {
        // With bold left on, Qt would thicken the glyphs before the effect strikes them again. The
        // letter spacing makes room for the second strike.
        f.setBold(false);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        if (!struck)
            Box.setGraphicsEffect(new TOverstrike(Box)); // owned by the box
    } else if (struck) {
        // Setting no effect deletes the old one. Only a TOverstrike is removed here; an effect of
        // another kind stays.
        Box.setGraphicsEffect(nullptr);
    }
    Box.setFont(f);
}

QString ToQString(std::string_view Ansi) {
    std::string utf8 = AnsiToUtf8(Ansi);
    // The explicit length keeps a NUL inside the text from ending it.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

AnsiString FromQString(const QString& S) {
    QByteArray utf8 = S.toUtf8();
    return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace plimo
