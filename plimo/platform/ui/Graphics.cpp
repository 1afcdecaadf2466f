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
    static const std::array<TNamedColor, 16> Colors{{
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
    return Colors;
}

std::optional<TColor> IdentToColor(std::string_view Ident) {
    for (const TNamedColor& C : BasicColors())
        if (SameText(C.Ident, Ident))
            return C.Color;
    if (const TColor* C = published::FindIdent(Ident, SystemColorIdents))
        return *C;
    if (SameText(Ident, "clNone"))
        return 0x1FFFFFFF;
    if (SameText(Ident, "clDefault"))
        return 0x20000000;
    return std::nullopt;
}

QColor ToQColor(TColor Color) {
    if (Color < 0) {
        QPalette Palette = QGuiApplication::palette();
        return Palette.color(QPalette::Active, SystemRole(Color));
    }
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

std::optional<TFontCharset> IdentToCharset(std::string_view Ident) {
    if (const TFontCharset* C = published::FindIdent(Ident, CharsetIdents))
        return *C;
    return std::nullopt;
}

namespace {

// Rounded A * B / C, halves away from zero, for A and B of 32 bits and C != 0: never overflows.
std::int64_t MulDiv64(std::int64_t A, std::int64_t B, std::int64_t C) {
    std::int64_t N = A * B;
    if (C < 0)
        N = -N, C = -C;
    return N >= 0 ? (N + C / 2) / C : -((-N + C / 2) / C);
}

int ClampToInt(std::int64_t V, std::int64_t Low = std::numeric_limits<int>::min()) {
    return static_cast<int>(std::clamp<std::int64_t>(V, Low, std::numeric_limits<int>::max()));
}

} // namespace

int MulDiv(int A, int B, int C) {
    if (C == 0)
        return -1;
    return static_cast<int>(MulDiv64(A, B, C));
}

namespace {
TScreen TheScreen;
}
TScreen* const Screen = &TheScreen;

int TScreen::PixelsPerInch() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* Primary = QGuiApplication::primaryScreen();
    if (!Primary)
        return 96;
    int Dpi = static_cast<int>(std::lround(Primary->logicalDotsPerInchY()));
    return Dpi > 0 ? Dpi : 96;
}

TFont::TFont(const TFont& Other)
    : FName(Other.FName), FHeight(Other.FHeight), FStyle(Other.FStyle), FColor(Other.FColor),
      FCharset(Other.FCharset) {}

TFont& TFont::operator=(const TFont& Other) {
    Assign(Other);
    return *this;
}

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
    return ClampToInt(-MulDiv64(FHeight, 72, Screen->PixelsPerInch()));
}

// A size whose height an int cannot hold is refused as the conversion refuses an integer out
// of range, so that every size set comes back as it was.
void TFont::SetSize(int Value) {
    std::int64_t Height = -MulDiv64(Value, Screen->PixelsPerInch(), 72);
    if (Height < std::numeric_limits<int>::min() || Height > std::numeric_limits<int>::max())
        throw EConvertError(Format(SInvalidInteger(), {IntToStr(Value)}));
    SetHeight(static_cast<int>(Height));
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
        for (const TFaceStandIn& F : FaceStandIns)
            cp932.push_back(Utf8ToAnsi(F.Face));
        return cp932;
    }();
    for (std::size_t I = 0; I < faces.size(); ++I)
        if (Name == faces[I])
            return QString::fromLatin1(FaceStandIns[I].StandIn);
    try {
        return ToQString(Name);
    } catch (const Exception&) {
        return QString();
    }
}

QFont ToQFont(const TFont& Font) {
    QFont F;
    F.setFamilies({SubstituteFace(Font.GetName())});
    // 64 bits: INT_MIN has no positive int, and Qt takes pixel sizes from 1 to INT_MAX.
    std::int64_t Height = Font.GetHeight();
    if (Height == 0)
        Height = -MulDiv(9, Screen->PixelsPerInch(), 72);
    if (Height < 0) {
        F.setPixelSize(ClampToInt(-Height, 1));
    } else {
        // A cell height: find the em size whose ascent plus descent make it.
        F.setPixelSize(ClampToInt(Height, 1));
        QFontMetrics M(F);
        std::int64_t Cell = std::int64_t{M.ascent()} + M.descent();
        if (Cell > 0 && Cell != Height)
            F.setPixelSize(ClampToInt(MulDiv64(Height, Height, Cell), 1));
    }
    TFontStyles S = Font.GetStyle();
    F.setBold(S.Contains(TFontStyle::fsBold));
    F.setItalic(S.Contains(TFontStyle::fsItalic));
    F.setUnderline(S.Contains(TFontStyle::fsUnderline));
    F.setStrikeOut(S.Contains(TFontStyle::fsStrikeOut));
    // Whole-pixel glyph metrics, as the platform's captions are measured and laid out.
    F.setHintingPreference(QFont::PreferFullHinting);
    return F;
}

int TextHeightOf(const TFont& Font) {
    QFontMetrics M(ToQFont(Font));
    return M.ascent() + M.descent();
}

namespace {
bool HasOwnBold(const QFont& F) {
    QString Family = QFontInfo(F).family();
    for (const QString& Style : QFontDatabase::styles(Family))
        if (QFontDatabase::weight(Family, Style) >= QFont::Bold)
            return true;
    return false;
}
} // namespace

bool SynthesizesBold(const TFont& Font) {
    return Font.GetStyle().Contains(TFontStyle::fsBold) && !HasOwnBold(ToQFont(Font));
}

int TextWidthOf(const TFont& Font, const QString& Text) {
    QFont F = ToQFont(Font);
    int Width = QFontMetrics(F).horizontalAdvance(Text);
    if (!Text.isEmpty() && SynthesizesBold(Font))
        ++Width;
    return Width;
}

namespace {

// Strikes what the box draws inside its frame a second time, a pixel to the right. A pixel is
// read as text or selected text over its background by its colour, so both keep their own.
class TOverstrike : public QGraphicsEffect {
public:
    explicit TOverstrike(QWidget& Box) : QGraphicsEffect(&Box), FBox(&Box) {}

protected:
    void draw(QPainter* Painter) override {
        QPoint Offset;
        QImage Image = sourcePixmap(Qt::DeviceCoordinates, &Offset, NoPad)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
        if (FBox) {
            const QPalette& P = FBox->palette();
            FPairs[0] = {P.color(QPalette::Base), P.color(QPalette::Text)};
            FPairs[1] = {P.color(QPalette::Highlight), P.color(QPalette::HighlightedText)};
            int Frame = FBox->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, FBox);
            Strike(Image, Image.rect().adjusted(Frame, Frame, -Frame, -Frame));
        }
        Painter->save();
        Painter->setWorldTransform(QTransform());
        Painter->drawImage(Offset, Image);
        Painter->restore();
    }

private:
    struct TPair {
        QColor Back, Ink;
    };
    struct TCoverage {
        int Pair;
        float Ink; // 0 background to 1 ink
    };

    TCoverage Classify(QRgb Pixel) const {
        TCoverage Best{-1, 0};
        float BestMiss = 0;
        for (int I = 0; I < 2; ++I) {
            const QColor &B = FPairs[I].Back, &T = FPairs[I].Ink;
            float D[3] = {float(T.red() - B.red()), float(T.green() - B.green()),
                          float(T.blue() - B.blue())};
            float V[3] = {float(qRed(Pixel) - B.red()), float(qGreen(Pixel) - B.green()),
                          float(qBlue(Pixel) - B.blue())};
            float Length = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
            if (Length < 1)
                continue;
            float C = std::clamp((V[0] * D[0] + V[1] * D[1] + V[2] * D[2]) / Length, 0.0f, 1.0f);
            float Miss = 0;
            for (int K = 0; K < 3; ++K)
                Miss += (V[K] - C * D[K]) * (V[K] - C * D[K]);
            if (Best.Pair < 0 || Miss < BestMiss)
                Best = {I, C}, BestMiss = Miss;
        }
        return Best;
    }

    QRgb Mix(int Pair, float Ink) const {
        const QColor &B = FPairs[Pair].Back, &T = FPairs[Pair].Ink;
        auto Channel = [Ink](int From, int To) {
            return static_cast<int>(std::lround(float(From) + Ink * float(To - From)));
        };
        return qRgb(Channel(B.red(), T.red()), Channel(B.green(), T.green()),
                    Channel(B.blue(), T.blue()));
    }

    void Strike(QImage& Image, QRect Area) const {
        Area &= Image.rect();
        for (int Y = Area.top(); Y <= Area.bottom(); ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
            TCoverage Left{-1, 0};
            for (int X = Area.left(); X <= Area.right(); ++X) {
                TCoverage Here = Classify(Line[X]);
                if (Here.Pair >= 0 && Here.Pair == Left.Pair && Left.Ink > Here.Ink)
                    Line[X] = Mix(Here.Pair, Left.Ink);
                Left = Here;
            }
        }
    }

    QPointer<QWidget> FBox;
    TPair FPairs[2];
};

} // namespace

void ShowTextFont(QWidget& Box, const TFont& Font) {
    QFont F = ToQFont(Font);
    auto* Struck = dynamic_cast<TOverstrike*>(Box.graphicsEffect());
    if (SynthesizesBold(Font)) {
        F.setBold(false);
        F.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        if (!Struck)
            Box.setGraphicsEffect(new TOverstrike(Box)); // owned by the box
    } else if (Struck) {
        Box.setGraphicsEffect(nullptr);
    }
    Box.setFont(F);
}

QString ToQString(std::string_view Ansi) {
    std::string Utf8 = AnsiToUtf8(Ansi);
    return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

AnsiString FromQString(const QString& S) {
    QByteArray Utf8 = S.toUtf8();
    return Utf8ToAnsi(std::string_view(Utf8.constData(), static_cast<std::size_t>(Utf8.size())));
}

} // namespace plimo
