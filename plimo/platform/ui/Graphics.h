// Colours, fonts and the screen of the window platform: TColor with the system colours, TFont
// (face, height, size in points, styles, colour, character set) and Screen's pixels per inch.
#pragma once

#include "plimo/platform/core/FontStyles.h"
#include "plimo/platform/core/Text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QColor;
class QFont;
class QSize;
class QString;
class QWidget;

namespace plimo {

// 0x00BBGGRR for a plain colour; with the top bit set, the low byte names a system colour.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;

// The sixteen basic colours, in the order the font dialog offers them.
struct TNamedColor {
    TColor Color;
    std::string_view Ident; // as a form description writes it
    std::string_view Label; // as the font dialog shows it, UTF-8
};
const std::array<TNamedColor, 16>& BasicColors();

// A colour by the identifier a form description uses (clBlue, clBtnFace, ...).
std::optional<TColor> IdentToColor(std::string_view Ident);
// The colour as the toolkit draws it: system colours from the application's palette.
QColor ToQColor(TColor Color);

// Character sets by identifier (SHIFTJIS_CHARSET is 128).
using TFontCharset = std::uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;
std::optional<TFontCharset> IdentToCharset(std::string_view Ident);

// Rounded A * B / C, halves away from zero, as the platform scales sizes.
int MulDiv(int A, int B, int C);

// The screen's logical pixels per inch, from the primary screen; 96 without one.
class TScreen {
public:
    int PixelsPerInch() const;
};
extern TScreen* const Screen;

// A font as the platform's controls use it. Height < 0 is the character height in pixels,
// Height > 0 the cell height (ascent plus descent); Size is in points through Screen's pixels
// per inch. Copying copies the attributes only, never OnChange.
class TFont {
public:
    TFont() = default;
    TFont(const TFont& Other);
    TFont& operator=(const TFont& Other);

    void Assign(const TFont& Source);

    const AnsiString& GetName() const noexcept { return FName; }
    void SetName(const AnsiString& Value); // an empty name is ignored
    int GetHeight() const noexcept { return FHeight; }
    void SetHeight(int Value);
    int GetSize() const;
    void SetSize(int Value); // EConvertError when no int height holds it; nothing changes then
    TFontStyles GetStyle() const noexcept { return FStyle; }
    void SetStyle(TFontStyles Value);
    TColor GetColor() const noexcept { return FColor; }
    void SetColor(TColor Value);
    TFontCharset GetCharset() const noexcept { return FCharset; }
    void SetCharset(TFontCharset Value);

    bool SameAs(const TFont& Other) const noexcept;

    // Called after every change of an attribute.
    std::function<void()> OnChange;

private:
    void Changed();

    AnsiString FName = SJIS("ＭＳ Ｐゴシック");
    int FHeight = -12;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    TFontCharset FCharset = DEFAULT_CHARSET;
};

// The face the toolkit draws for a face name: a face the machine lacks is drawn with its
// metric-compatible stand-in.
QString SubstituteFace(const AnsiString& Name);

// The faces drawn with a metric-compatible stand-in where the machine lacks them, their names as
// descriptions write them (UTF-8). The designed ones are the window's own: the font dialog
// offers them even where the machine lacks them.
struct TFaceStandIn {
    const char* Face;
    const char* StandIn;
    bool Designed;
};
inline constexpr TFaceStandIn FaceStandIns[] = {{"ＭＳ Ｐゴシック", "Ume P Gothic", true},
                                                {"ＭＳ Ｐ明朝", "Ume P Mincho", true},
                                                {"ＭＳ ゴシック", "Ume Gothic", false},
                                                {"ＭＳ 明朝", "Ume Mincho", false}};
QFont ToQFont(const TFont& Font);
// Ascent plus descent of the font, in pixels.
int TextHeightOf(const TFont& Font);
// The width of Text in the font, as the platform measures a caption: whole-pixel advances,
// plus the one-pixel overhang of a bold drawn from a face that has no bold of its own.
int TextWidthOf(const TFont& Font, const QString& Text);
// TextWidthOf and TextHeightOf at once, the font matched once.
QSize TextSizeOf(const TFont& Font, const QString& Text);
// Whether the font is bold and its face has no bold of its own.
bool SynthesizesBold(const TFont& Font);
// Draws the text of a text box in Font. A bold that the face lacks is drawn as the platform
// draws it: the regular glyphs struck twice, a pixel apart, each character a pixel wider. The
// toolkit's own synthetic bold thickens every stroke both ways, which at text sizes turns a
// Mincho's thin horizontals and their pointed ends into a Gothic's even, flat-ended strokes.
// The metrics stay those of ToQFont.
void ShowTextFont(QWidget& Box, const TFont& Font);

// CP932 to QString and back at the toolkit's edge; Raise EConvertError when a text does not fit.
QString ToQString(std::string_view Ansi);
AnsiString FromQString(const QString& S);

} // namespace plimo
