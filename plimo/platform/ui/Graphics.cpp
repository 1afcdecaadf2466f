/*
 * Converts colours, fonts and strings between the program's own types and Qt's, and measures text.
 * A TFont stores a height in pixels and derives its point size from the screen's resolution; its
 * setters and Assign report through Changed to OnChange. ToQFont is the common route to a QFont,
 * so measuring and showing start from the same face and pixel size. Where a family has no bold of
 * its own, ShowTextFont installs an effect that strikes the text twice, and TextWidthOf allows for
 * it. Strings pass through UTF-8 on their way between AnsiString and QString.
 */
#include "plimo/platform/ui/Graphics.h"

#include "plimo/platform/core/Published.h"
#include "plimo/platform/core/SysUtils.h"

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

namespace {

// The system colours the window uses, as the toolkit's palette roles.
QPalette::ColorRole SystemRole(TColor Color) {
    // The default gives ToQColor a role for whatever other negative value it is handed.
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

constexpr published::TIdentValue<TColor> SystemColorIdents[] = {
    {"clWindow", clWindow}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}};

constexpr published::TIdentValue<TFontCharset> CharsetIdents[] = {
    {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}};

} // namespace

const std::array<TNamedColor, 16>& BasicColors() {
    // Each entry holds the value, the identifier that IdentToColor matches and a Japanese label.
    // The array is built at the first call and lives until the program ends, so callers may keep
    // the reference.
    static const std::array<TNamedColor, 16> colors{{
        {clBlack, "clBlack", "黒"},
        {clMaroon, "clMaroon", "マルーン"},
        {clGreen, "clGreen", "緑"},
        {clOlive, "clOlive", "オリーブ"},
        {clNavy, "clNavy", "ネイビー"},
        {clPurple, "clPurple", "紫"},
        {clTeal, "clTeal", "ティール"},
        {clGray, "clGray", "グレー"},
        {clSilver, "clSilver", "シルバー"},
        {clRed, "clRed", "赤"},
        {clLime, "clLime", "ライム"},
        {clYellow, "clYellow", "黄"},
        {clBlue, "clBlue", "青"},
        {clFuchsia, "clFuchsia", "フクシア"},
        {clAqua, "clAqua", "水色"},
        {clWhite, "clWhite", "白"},
    }};
    return colors;
}

std::optional<TColor> IdentToColor(std::string_view Ident) {
    for (const TNamedColor& c : BasicColors())
        if (SameText(c.Ident, Ident))
            return c.Color;
    if (const TColor* c = published::FindIdent(Ident, SystemColorIdents))
        return *c;
    if (SameText(Ident, "clNone"))
        return 0x1FFFFFFF;
    if (SameText(Ident, "clDefault"))
        return 0x20000000;
    // An unknown name gives no value instead of a default, so the caller can tell it from a real
    // colour.
    return std::nullopt;
}

QColor ToQColor(TColor Color) {
    // Negative values name system colours and are looked up in the palette at each call, so they
    // follow a change of theme. Others hold red in the lowest byte: 0x0000FF is red and 0xFF0000
    // is blue.
    if (Color < 0) {
        QPalette palette = QGuiApplication::palette();
        return palette.color(QPalette::Active, SystemRole(Color));
    }
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

std::optional<TFontCharset> IdentToCharset(std::string_view Ident) {
    if (const TFontCharset* c = published::FindIdent(Ident, CharsetIdents))
        return *c;
    return std::nullopt;
}

namespace {

// Rounded A * B / C, halves away from zero, for A and B of 32 bits and C != 0: never overflows.
std::int64_t MulDiv64(std::int64_t A, std::int64_t B, std::int64_t C) {
    std::int64_t n = A * B;
    // The sign moves to the numerator, so that the rounding below has only n's sign to look at.
    if (C < 0)
        n = -n, C = -C;
    // Division truncates towards zero, so half of C is added to the magnitude and the sign put
    // back: 7 / 2 becomes (7 + 1) / 2 = 4, and -7 / 2 becomes -4.
    return n >= 0 ? (n + C / 2) / C : -((-n + C / 2) / C);
}

int ClampToInt(std::int64_t V, std::int64_t Low = std::numeric_limits<int>::min()) {
    return static_cast<int>(std::clamp<std::int64_t>(V, Low, std::numeric_limits<int>::max()));
}

} // namespace

int MulDiv(int A, int B, int C) {
    // As the Windows function of this name does. -1 can also be a genuine quotient, so it does not
    // prove a zero divisor.
    if (C == 0)
        return -1;
    return static_cast<int>(MulDiv64(A, B, C));
}

namespace {
TScreen TheScreen;
}
TScreen* const Screen = &TheScreen;

// Falls back to 96 without a GUI application, without a screen, or when the reported value rounds
// to zero or less. The result is therefore above zero, which GetSize needs for its divisor.
int TScreen::PixelsPerInch() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 96;
    int dpi = static_cast<int>(std::lround(primary->logicalDotsPerInchY()));
    return dpi > 0 ? dpi : 96;
}

// OnChange is left out on purpose of the list: a copy starts with no listener and does not call
// the original's.
TFont::TFont(const TFont& Other)
    : FName(Other.FName), FHeight(Other.FHeight), FStyle(Other.FStyle), FColor(Other.FColor),
      FCharset(Other.FCharset) {}

TFont& TFont::operator=(const TFont& Other) {
    Assign(Other);
    return *this;
}

// Writes the fields directly instead of through the setters, so the listener hears of one change
// and never sees a half-copied font. The target keeps its own OnChange, which is called even if
// the values were equal already.
void TFont::Assign(const TFont& Source) {
    if (&Source == this)
        return;
    FName = Source.FName;
    FHeight = Source.FHeight;
    FStyle = Source.FStyle;
    FColor = Source.FColor;
    FCharset = Source.FCharset;
    Changed();
}

void TFont::SetName(const AnsiString& Value) {
    // An empty name keeps the current face. Setting the value already held reports nothing, here
    // and in the other setters.
    if (Value.empty() || Value == FName)
        return;
    FName = Value;
    Changed();
}

void TFont::SetHeight(int Value) {
    if (Value == FHeight)
        return;
    FHeight = Value;
    Changed();
}

int TFont::GetSize() const {
    // At 96 pixels per inch a height of -12 gives size 9. A positive height, which is a cell
    // height, gives a negative size.
    return ClampToInt(-MulDiv64(FHeight, 72, Screen->PixelsPerInch()));
}

// A size whose height an int cannot hold is refused as the conversion refuses an integer out
// of range, so that every size set comes back as it was.
void TFont::SetSize(int Value) {
    // At 96 pixels per inch size 10 makes 13.33, stored as -13; GetSize turns that into 9.75 and
    // rounds it to 10 again. The 64-bit value lets the range be checked before it is narrowed.
    std::int64_t height = -MulDiv64(Value, Screen->PixelsPerInch(), 72);
    if (height < std::numeric_limits<int>::min() || height > std::numeric_limits<int>::max())
        throw EConvertError(Format(SInvalidInteger(), {IntToStr(Value)}));
    SetHeight(static_cast<int>(height));
}

void TFont::SetStyle(TFontStyles Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    Changed();
}

void TFont::SetColor(TColor Value) {
    if (Value == FColor)
        return;
    FColor = Value;
    Changed();
}

void TFont::SetCharset(TFontCharset Value) {
    if (Value == FCharset)
        return;
    FCharset = Value;
    Changed();
}

// Compares what the font looks like; the listener plays no part.
bool TFont::SameAs(const TFont& Other) const noexcept {
    return FName == Other.FName && FHeight == Other.FHeight && FStyle == Other.FStyle &&
           FColor == Other.FColor && FCharset == Other.FCharset;
}

void TFont::Changed() {
    if (OnChange)
        OnChange();
}

QString SubstituteFace(const AnsiString& Name) {
    // Converted once: a face name is looked up at every font change.
    static const std::vector<AnsiString> faces = [] {
        std::vector<AnsiString> cp932;
        for (const TFaceStandIn& f : FaceStandIns)
            cp932.push_back(Utf8ToAnsi(f.Face));
        return cp932;
    }();
    // faces was filled in the order of FaceStandIns, so one index serves both.
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (Name == faces[i])
            return QString::fromLatin1(FaceStandIns[i].StandIn);
    try {
        return ToQString(Name);
    } catch (const Exception&) {
        // A name that cannot be converted yields an empty family, so ToQFont still returns a font
        // instead of throwing.
        return QString();
    }
}

QFont ToQFont(const TFont& Font) {
    QFont f;
    f.setFamilies({SubstituteFace(Font.GetName())});
    // 64 bits: INT_MIN has no positive int, and Qt takes pixel sizes from 1 to INT_MAX.
    std::int64_t height = Font.GetHeight();
    // Height 0 stands for 9 points, which is -12 at 96 pixels per inch, and then takes the
    // negative branch below.
    if (height == 0)
        height = -MulDiv(9, Screen->PixelsPerInch(), 72);
    if (height < 0) {
        f.setPixelSize(ClampToInt(-height, 1));
    } else {
        // A cell height: find the em size whose ascent plus descent make it.
        f.setPixelSize(ClampToInt(height, 1));
        // The height is first tried as the em size and then corrected in proportion: for 16, if
        // ascent plus descent measure 20, the size becomes 16 * 16 / 20 = 12.8, rounded to 13. A
        // cell of 0 would divide by zero and is left alone.
        QFontMetrics m(f);
        std::int64_t cell = std::int64_t{m.ascent()} + m.descent();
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
    // QFontInfo names the family Qt really matched, which may differ from the one requested; the
    // styles that count are those of the matched one.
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

int TextWidthOf(const TFont& Font, const QString& Text) {
    QFont f = ToQFont(Font);
    int width = QFontMetrics(f).horizontalAdvance(Text);
    // Synthesised bold adds one pixel to the whole text, not one per character. Empty text keeps
    // its width of 0.
    if (!Text.isEmpty() && SynthesizesBold(Font))
        ++width;
    return width;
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
        // RGB32 gives one QRgb per pixel, which the cast in Strike depends on.
        QImage image = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        // Without the box there are no colours to compare with, and the image is drawn unchanged.
        // The pairs are read at each draw, so a new palette takes effect with the next one.
        if (FBox) {
            const QPalette& p = FBox->palette();
            FPairs[0] = {p.color(QPalette::Base), p.color(QPalette::Text)};
            FPairs[1] = {p.color(QPalette::Highlight), p.color(QPalette::HighlightedText)};
            int frame = FBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FBox);
            Strike(image, image.rect().adjusted(frame, frame, -frame, -frame));
        }
        Painter->save();
        // The pixmap and its offset are in device coordinates already; the painter's own transform
        // would move the image a second time.
        Painter->setWorldTransform(QTransform());
        Painter->drawImage(offset, image);
        Painter->restore();
    }

private:
    struct TPair {
        QColor Back, Ink;
    };
    struct TCoverage {
        // Index into FPairs, or -1 when neither pair could be used.
        int Pair;
        float Ink; // 0 background to 1 ink
    };

    // Projects the pixel onto the line from each pair's background to its ink and takes the pair
    // whose line passes closer. With black ink on white, a pixel of 64, 64, 64 lies 191 / 255 =
    // 0.75 along the line with no miss. On a tie the first pair, ordinary text, wins.
    TCoverage Classify(QRgb Pixel) const {
        TCoverage best{-1, 0};
        float bestMiss = 0;
        for (int i = 0; i < 2; ++i) {
            const QColor &b = FPairs[i].Back, &t = FPairs[i].Ink;
            float d[3] = {float(t.red() - b.red()), float(t.green() - b.green()),
                          float(t.blue() - b.blue())};
            float v[3] = {float(qRed(Pixel) - b.red()), float(qGreen(Pixel) - b.green()),
                          float(qBlue(Pixel) - b.blue())};
            float length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            // Equal background and ink span no line, and the division below would be by zero.
            if (length < 1)
                continue;
            float c = std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / length, 0.0f, 1.0f);
            float miss = 0;
            for (int k = 0; k < 3; ++k)
                miss += (v[k] - c * d[k]) * (v[k] - c * d[k]);
            if (best.Pair < 0 || miss < bestMiss)
                best = {i, c}, bestMiss = miss;
        }
        return best;
    }

    // The reverse of Classify: 0.75 ink of black on white gives 255 - 191.25, rounded to 64. Ink
    // between 0 and 1 keeps the channels within 0 to 255.
    QRgb Mix(int Pair, float Ink) const {
        const QColor &b = FPairs[Pair].Back, &t = FPairs[Pair].Ink;
        auto channel = [Ink](int From, int To) {
            return static_cast<int>(std::lround(float(From) + Ink * float(To - From)));
        };
        return qRgb(channel(b.red(), t.red()), channel(b.green(), t.green()),
                    channel(b.blue(), t.blue()));
    }

    void Strike(QImage& Image, QRect Area) const {
        // Keeps the row and column indices below inside the image.
        Area &= Image.rect();
        for (int y = Area.top(); y <= Area.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
            // Starts afresh in each row, so a row's first pixel is left as it is.
            TCoverage left{-1, 0};
            for (int x = Area.left(); x <= Area.right(); ++x) {
                TCoverage here = Classify(line[x]);
                // A pixel changes only if its left neighbour has more ink and the same pair, so
                // nothing bleeds across the edge of a selection. Coverages 0, 1, 0.25, 0 become 0,
                // 1, 1, 0.25.
                if (here.Pair >= 0 && here.Pair == left.Pair && left.Ink > here.Ink)
                    line[x] = Mix(here.Pair, left.Ink);
                // Keeps the coverage as it was before the strike; taking the new one would smear
                // the ink along the rest of the row.
                left = here;
            }
        }
    }

    // Becomes null by itself when the box is destroyed.
    QPointer<QWidget> FBox;
    TPair FPairs[2];
};

} // namespace

void ShowTextFont(QWidget& Box, const TFont& Font) {
    QFont f = ToQFont(Font);
    auto* struck = dynamic_cast<TOverstrike*>(Box.graphicsEffect());
    if (SynthesizesBold(Font)) {
        // Bold is switched off so that Qt does not thicken the glyphs as well; the extra pixel of
        // spacing makes room for the second strike.
        f.setBold(false);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        if (!struck)
            Box.setGraphicsEffect(new TOverstrike(Box)); // owned by the box
    } else if (struck) {
        // Qt deletes the effect when it is replaced. This branch is taken only for a TOverstrike,
        // so an effect of another kind stays.
        Box.setGraphicsEffect(nullptr);
    }
    Box.setFont(f);
}

QString ToQString(std::string_view Ansi) {
    std::string utf8 = AnsiToUtf8(Ansi);
    // The length is passed along, so a zero byte inside the text does not cut it short.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

AnsiString FromQString(const QString& S) {
    // Held in a variable because the view below points into its buffer.
    QByteArray utf8 = S.toUtf8();
    return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace plimo
