/*
 * Backs fonts, colours and screen metrics in the style of Windows form files with Qt. Identifiers
 * from form data become numeric colours or character sets through lookup tables, and ToQColor
 * later resolves system colours against the application's palette. A TFont stores a Windows-style
 * signed height; its size is worked out from that height and Screen's dots per inch, and ToQFont
 * turns the whole into a QFont in pixels. Text measurement goes through that same conversion, so
 * measured and drawn text agree. Setters store the new value first and then call Changed, so a
 * handler sees the updated font.
 */
#include "plimo/platform/ui/Graphics.h"

#include "plimo/platform/core/SysUtils.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct TIdent {
    std::string_view Ident;
    int Value;
};

// Windows' system colour indices to the toolkit's palette roles.
QPalette::ColorRole SystemRole(int Index) {
    switch (Index) {
    case 5: // window
        return QPalette::Base;
    case 7:  // menu text
    case 8:  // window text
    case 9:  // caption text
    case 19: // inactive caption text
        return QPalette::WindowText;
    case 13:
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    case 15: // button face
        return QPalette::Button;
    case 16: // button shadow
        return QPalette::Dark;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 18:
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 21: // 3D dark shadow
        return QPalette::Shadow;
    case 22: // 3D light
        return QPalette::Midlight;
    case 23:
        return QPalette::ToolTipText;
    case 24:
        return QPalette::ToolTipBase;
    // Of the indices named in SystemColorIdents, 0 to 4, 6 and 10 to 12 have no case and share the
    // Window role.
    default:
        return QPalette::Window;
    }
}

// The numbers are the indices SystemRole switches on. IdentToColor combines them with
// clSystemColor, so an entry added here without a case there is drawn in the Window colour.
constexpr TIdent SystemColorIdents[] = {
    {"clScrollBar", 0},      {"clBackground", 1},
    {"clActiveCaption", 2},  {"clInactiveCaption", 3},
    {"clMenu", 4},           {"clWindow", 5},
    {"clWindowFrame", 6},    {"clMenuText", 7},
    {"clWindowText", 8},     {"clCaptionText", 9},
    {"clActiveBorder", 10},  {"clInactiveBorder", 11},
    {"clAppWorkSpace", 12},  {"clHighlight", 13},
    {"clHighlightText", 14}, {"clBtnFace", 15},
    {"clBtnShadow", 16},     {"clGrayText", 17},
    {"clBtnText", 18},       {"clInactiveCaptionText", 19},
    {"clBtnHighlight", 20},  {"cl3DDkShadow", 21},
    {"cl3DLight", 22},       {"clInfoText", 23},
    {"clInfoBk", 24},
};

// Values must fit TFontCharset, since IdentToCharset casts them without a check.
constexpr TIdent CharsetIdents[] = {
    {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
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

// Searches the basic colours, then the system ones, then the two special values. An unknown name
// gives nullopt rather than an error, leaving the caller to decide; published::Color reports it as
// a failure.
std::optional<TColor> IdentToColor(std::string_view Ident) {
    for (const TNamedColor& C : BasicColors())
        if (SameText(C.Ident, Ident))
            return C.Color;
    for (const TIdent& S : SystemColorIdents)
        if (SameText(S.Ident, Ident))
            return clSystemColor | S.Value;
    if (SameText(Ident, "clNone"))
        return 0x1FFFFFFF;
    if (SameText(Ident, "clDefault"))
        return 0x20000000;
    return std::nullopt;
}

// A negative value is a system colour with its index in the low byte, looked up afresh on each
// call so that a changed palette shows. Other values hold red in the lowest byte, then green, then
// blue: 0x0000FF is pure red. Higher bits are ignored on that path, so clNone (0x1FFFFFFF) comes
// out white and clDefault (0x20000000) black.
QColor ToQColor(TColor Color) {
    if (Color < 0) {
        QPalette Palette = QGuiApplication::palette();
        return Palette.color(QPalette::Active, SystemRole(Color & 0xFF));
    }
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

std::optional<TFontCharset> IdentToCharset(std::string_view Ident) {
    for (const TIdent& C : CharsetIdents)
        if (SameText(C.Ident, Ident))
            return static_cast<TFontCharset>(C.Value);
    return std::nullopt;
}

namespace {

// Rounded A * B / C, halves away from zero, for A and B of 32 bits and C != 0: never overflows.
std::int64_t MulDiv64(std::int64_t A, std::int64_t B, std::int64_t C) {
    // Two 32-bit factors give at most 2^62 in magnitude, which leaves room to negate the product
    // and to add half the divisor.
    std::int64_t N = A * B;
    // Moving the sign into N lets the rounding below assume a positive divisor.
    if (C < 0)
        N = -N, C = -C;
    // Integer division cuts towards zero, so a negative N is rounded as its positive mirror: -7 *
    // 1 / 2 takes (7 + 1) / 2 = 4 and returns -4.
    return N >= 0 ? (N + C / 2) / C : -((-N + C / 2) / C);
}

// Low can be raised by the caller; ToQFont passes 1 because a pixel size must be positive.
int ClampToInt(std::int64_t V, std::int64_t Low = std::numeric_limits<int>::min()) {
    return static_cast<int>(std::clamp<std::int64_t>(V, Low, std::numeric_limits<int>::max()));
}

} // namespace

int MulDiv(int A, int B, int C) {
    // A zero divisor yields -1 instead of a division fault, so -1 is ambiguous to a caller that
    // can also get it as a true result.
    if (C == 0)
        return -1;
    return static_cast<int>(MulDiv64(A, B, C));
}

namespace {
TScreen TheScreen;
}
// Initialised with a constant address, so the pointer itself is already set when static
// constructors in other files run.
TScreen* const Screen = &TheScreen;

// Asks Qt on each call instead of caching, and falls back to 96 when there is no GUI application,
// no primary screen or no positive reading. Font sizes can therefore be computed before the
// application object exists.
int TScreen::PixelsPerInch() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 96;
    const QScreen* Primary = QGuiApplication::primaryScreen();
    if (!Primary)
        return 96;
    // Vertical dots per inch, because font heights are what it scales.
    int Dpi = static_cast<int>(std::lround(Primary->logicalDotsPerInchY()));
    return Dpi > 0 ? Dpi : 96;
}

// OnChange is left out on purpose of the list: a copy has the look of its source but does not
// notify the source's owner.
TFont::TFont(const TFont& Other)
    : FName(Other.FName), FHeight(Other.FHeight), FStyle(Other.FStyle), FColor(Other.FColor),
      FCharset(Other.FCharset) {}

TFont& TFont::operator=(const TFont& Other) {
    Assign(Other);
    return *this;
}

// Copies the five look fields and keeps this font's own OnChange. The handler runs once, after the
// last field is set, and it runs even if both fonts were already equal; self-assignment is silent.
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
    // An empty name is ignored, so the font keeps its previous face.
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

// The sign flips because a negative height is an em size: at 96 dots per inch, height -12 gives
// -(-12 * 72 / 96) = 9 points. A positive cell height reads back as a negative size. The clamp
// matters for INT_MIN at 72 dots per inch, whose negation exceeds an int.
int TFont::GetSize() const {
    return ClampToInt(-MulDiv64(FHeight, 72, Screen->PixelsPerInch()));
}

// A size whose height an int cannot hold is refused as the conversion refuses an integer out
// of range, so that every size set comes back as it was.
void TFont::SetSize(int Value) {
    // At 96 dots per inch, size 10 gives 960 / 72 = 13.33, stored as -13; GetSize then computes
    // 9.75 and rounds back to 10.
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

// Compares look alone; OnChange takes no part.
bool TFont::SameAs(const TFont& Other) const noexcept {
    return FName == Other.FName && FHeight == Other.FHeight && FStyle == Other.FStyle &&
           FColor == Other.FColor && FCharset == Other.FCharset;
}

void TFont::Changed() {
    if (OnChange)
        OnChange();
}

// Maps four Japanese Windows faces to Ume fonts. The match is on exact Shift-JIS bytes, so other
// spellings pass through as they are. A name that cannot be converted gives an empty string
// instead of letting the exception reach the drawing code.
QString SubstituteFace(const AnsiString& Name) {
    if (Name == SJIS("ＭＳ Ｐゴシック"))
        return QStringLiteral("Ume P Gothic");
    if (Name == SJIS("ＭＳ Ｐ明朝"))
        return QStringLiteral("Ume P Mincho");
    if (Name == SJIS("ＭＳ ゴシック"))
        return QStringLiteral("Ume Gothic");
    if (Name == SJIS("ＭＳ 明朝"))
        return QStringLiteral("Ume Mincho");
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
    // Height 0 means the default of 9 points, which is -12 at 96 dots per inch.
    if (Height == 0)
        Height = -MulDiv(9, Screen->PixelsPerInch(), 72);
    if (Height < 0) {
        F.setPixelSize(ClampToInt(-Height, 1));
    } else {
        // A cell height: find the em size whose ascent plus descent make it.
        F.setPixelSize(ClampToInt(Height, 1));
        // Measures a trial font whose em size equals the wanted cell, then scales by the ratio.
        // For a height of 16 whose trial measures 20, the new size is 16 * 16 / 20 = 12.8, rounded
        // to 13. One pass is made, so the final cell can still be slightly off.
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

// Ascent plus descent without line spacing, the same measure ToQFont fits positive heights to.
int TextHeightOf(const TFont& Font) {
    QFontMetrics M(ToQFont(Font));
    return M.ascent() + M.descent();
}

int TextWidthOf(const TFont& Font, const QString& Text) {
    QFont F = ToQFont(Font);
    int Width = QFontMetrics(F).horizontalAdvance(Text);
    if (Font.GetStyle().Contains(TFontStyle::fsBold) && !Text.isEmpty()) {
        // QFontInfo gives the family Qt really resolved to, which may differ from the one
        // requested when that is not installed.
        QString Family = QFontInfo(F).family();
        bool HasBold = false;
        for (const QString& Style : QFontDatabase::styles(Family))
            if (QFontDatabase::weight(Family, Style) >= QFont::Bold)
                HasBold = true;
        // Without a style of bold weight or more, Qt has to thicken a lighter face. One pixel is
        // added for the whole text, whatever its length; empty text stays unwidened.
        if (!HasBold)
            ++Width;
    }
    return Width;
}

QString ToQString(std::string_view Ansi) {
    std::string Utf8 = AnsiToUtf8(Ansi);
    return QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
}

AnsiString FromQString(const QString& S) {
    // The bytes need a named variable: the string_view below points into them until the conversion
    // is done.
    QByteArray Utf8 = S.toUtf8();
    return Utf8ToAnsi(std::string_view(Utf8.constData(), static_cast<std::size_t>(Utf8.size())));
}
