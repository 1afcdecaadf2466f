/*
 * Finds colours and character sets by identifier, scales integers and keeps the attributes of
 * TFont. A font stores only its height; the size in points is worked out from it through Screen's
 * pixels per inch on each call, and SetSize ends in SetHeight. The setters of single attributes
 * return early when nothing changes and otherwise store first and then call Changed, so a handler
 * that reads the font finds the new value.
 */
#include "plimo/platform/ui/Graphics.h"

#include "plimo/platform/core/Published.h"
#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/ui/internal/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace plimo {

using native::ClampToInt;
using native::MulDiv64;

namespace {

constexpr published::TIdentValue<TColor> SystemColorIdents[] = {
    {"clWindow", clWindow}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}};

constexpr published::TIdentValue<TFontCharset> CharsetIdents[] = {
    {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}};

} // namespace

const std::array<TNamedColor, 16>& BasicColors() {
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
    // The two values below are positive, so the sign test that picks out system colours does not
    // match them.
    if (SameText(Ident, "clNone"))
        return 0x1FFFFFFF;
    if (SameText(Ident, "clDefault"))
        return 0x20000000;
    return std::nullopt;
}

std::optional<TFontCharset> IdentToCharset(std::string_view Ident) {
    if (const TFontCharset* c = published::FindIdent(Ident, CharsetIdents))
        return *c;
    return std::nullopt;
}

int MulDiv(int A, int B, int C) {
    // -1 stands for a zero divisor, but it is also an ordinary quotient, as in MulDiv(-1, 1, 1).
    if (C == 0)
        return -1;
    return static_cast<int>(MulDiv64(A, B, C));
}

namespace {
TScreen TheScreen;
}
// The address is a constant, so Screen is set before any dynamic initialiser runs.
TScreen* const Screen = &TheScreen;

TFont::TFont(const TFont& Other)
    : FName(Other.FName), FHeight(Other.FHeight), FStyle(Other.FStyle), FColor(Other.FColor),
      FCharset(Other.FCharset) {}

TFont& TFont::operator=(const TFont& Other) {
    Assign(Other);
    return *this;
}

// Unlike the setters, this notifies even when the attributes are equal. All five are copied before
// the single call, so the handler never sees a half-copied font; assigning a font to itself does
// nothing.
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
    // The sign flips: at 96 pixels per inch a height of -12 gives 9 points, and a cell height of
    // 16 gives -12.
    return ClampToInt(-MulDiv64(FHeight, 72, Screen->PixelsPerInch()));
}

// A size whose height an int cannot hold is refused as the conversion refuses an integer out
// of range, so that every size set comes back as it was.
void TFont::SetSize(int Value) {
    // At 96 pixels per inch 10 points make 13.33, stored as -13; GetSize turns that into 9.75 and
    // rounds it back to 10.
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

bool TFont::SameAs(const TFont& Other) const noexcept {
    return FName == Other.FName && FHeight == Other.FHeight && FStyle == Other.FStyle &&
           FColor == Other.FColor && FCharset == Other.FCharset;
}

void TFont::Changed() {
    // Calling an empty std::function throws, and a font without a listener is normal.
    if (OnChange)
        OnChange();
}

} // namespace plimo
