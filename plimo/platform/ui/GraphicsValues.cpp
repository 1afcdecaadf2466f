/*
 * Turns the raw value of a form description into a colour, a character set or a set of font
 * styles. A number is range-checked and cast, an identifier is looked up, and whatever fits
 * neither ends in Fail, which must not return because no value follows it.
 */
#include "plimo/platform/ui/GraphicsValues.h"

#include "plimo/platform/core/SysUtils.h"

#include <limits>

namespace plimo {

namespace published {

TColor Color(const TFormValue& Value) {
    if (Value.Kind == TFormValue::TKind::Integer) {
        // Both the signed and the unsigned 32-bit spelling pass: -2147483643 and 2147483653 each
        // become 0x80000005, which is clWindow.
        if (Value.Integer < std::numeric_limits<std::int32_t>::min() ||
            Value.Integer > std::numeric_limits<std::uint32_t>::max())
            Fail("a colour");
        return static_cast<TColor>(static_cast<std::uint32_t>(Value.Integer));
    }
    // An unknown identifier drops through to the same failure as a value of the wrong kind.
    if (Value.Kind == TFormValue::TKind::Ident)
        if (std::optional<TColor> c = IdentToColor(Value.Text))
            return *c;
    Fail("a colour");
}

TFontCharset Charset(const TFormValue& Value) {
    if (Value.Kind == TFormValue::TKind::Integer && Value.Integer >= 0 && Value.Integer <= 255)
        return static_cast<TFontCharset>(Value.Integer);
    if (Value.Kind == TFormValue::TKind::Ident)
        if (std::optional<TFontCharset> c = IdentToCharset(Value.Text))
            return *c;
    Fail("a character set");
}

TFontStyles Styles(const TFormValue& Value) {
    // Unlike the store's values, identifiers of a description ignore ASCII case.
    static constexpr TIdentValue<TFontStyle> names[] = {
        {FontStyleName(TFontStyle::fsBold), TFontStyle::fsBold},
        {FontStyleName(TFontStyle::fsItalic), TFontStyle::fsItalic},
        {FontStyleName(TFontStyle::fsUnderline), TFontStyle::fsUnderline},
        {FontStyleName(TFontStyle::fsStrikeOut), TFontStyle::fsStrikeOut}};
    TFontStyles result;
    // Include adds to a set, so the order of the names does not matter.
    for (TFontStyle style : SetValues(Value, names, "a set of font styles"))
        result.Include(style);
    return result;
}

} // namespace published

} // namespace plimo
