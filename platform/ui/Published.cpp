/*
 * Turns values read from form data into the types that published properties take. Each converter
 * checks the value's kind first, then its range or name, and hands a mismatch to Fail, which
 * throws with a description of what was expected. Colour and character set names are resolved by
 * the lookups in Graphics.
 */
#include "plimo/platform/ui/Published.h"

#include "plimo/platform/core/SysUtils.h"

#include <limits>

namespace published {

// Must throw on every path: Boolean, Color and Charset end with a call to it and have no return
// after it.
void Fail(std::string_view What) {
    throw Exception(Format("Invalid property value: %s expected", {What}));
}

int Integer(const TFormValue& Value) {
    if (Value.Kind != TFormValue::TKind::Integer)
        Fail("an integer");
    // The stored integer is wider than int, so the range is tested before the cast could cut it.
    if (Value.Integer < std::numeric_limits<int>::min() ||
        Value.Integer > std::numeric_limits<int>::max())
        Fail("an integer of 32 bits");
    return static_cast<int>(Value.Integer);
}

AnsiString String(const TFormValue& Value) {
    if (Value.Kind != TFormValue::TKind::String)
        Fail("a string");
    return Value.Text;
}

// Returns a reference into Value, valid no longer than Value itself; String returns a copy
// instead.
const AnsiString& Ident(const TFormValue& Value) {
    if (Value.Kind != TFormValue::TKind::Ident)
        Fail("an identifier");
    return Value.Text;
}

// Accepts identifiers alone, so the integer 1 or a quoted 'True' is refused.
bool Boolean(const TFormValue& Value) {
    if (Value.Kind == TFormValue::TKind::Ident) {
        if (SameText(Value.Text, "True"))
            return true;
        if (SameText(Value.Text, "False"))
            return false;
    }
    Fail("True or False");
}

TColor Color(const TFormValue& Value) {
    if (Value.Kind == TFormValue::TKind::Integer) {
        // Both signed and unsigned spellings of 32 bits are allowed, and -1 and 4294967295 end as
        // the same bit pattern.
        if (Value.Integer < std::numeric_limits<std::int32_t>::min() ||
            Value.Integer > std::numeric_limits<std::uint32_t>::max())
            Fail("a colour");
        return static_cast<TColor>(static_cast<std::uint32_t>(Value.Integer));
    }
    if (Value.Kind == TFormValue::TKind::Ident)
        if (std::optional<TColor> C = IdentToColor(Value.Text))
            return *C;
    Fail("a colour");
}

TFontCharset Charset(const TFormValue& Value) {
    // An integer outside 0 to 255 drops through to the Fail at the end, since it is not an
    // identifier either.
    if (Value.Kind == TFormValue::TKind::Integer && Value.Integer >= 0 && Value.Integer <= 255)
        return static_cast<TFontCharset>(Value.Integer);
    if (Value.Kind == TFormValue::TKind::Ident)
        if (std::optional<TFontCharset> C = IdentToCharset(Value.Text))
            return *C;
    Fail("a character set");
}

TFontStyles Styles(const TFormValue& Value) {
    if (Value.Kind != TFormValue::TKind::Set)
        Fail("a set of font styles");
    static constexpr struct {
        std::string_view Name;
        TFontStyle Style;
    } Names[] = {{"fsBold", TFontStyle::fsBold},
                 {"fsItalic", TFontStyle::fsItalic},
                 {"fsUnderline", TFontStyle::fsUnderline},
                 {"fsStrikeOut", TFontStyle::fsStrikeOut}};
    // An empty set returns this as it is. A repeated name just includes its style again, while one
    // unknown name rejects the whole set.
    TFontStyles Result;
    for (const AnsiString& Item : Value.Items) {
        bool Found = false;
        for (const auto& N : Names)
            if (SameText(N.Name, Item)) {
                Result.Include(N.Style);
                Found = true;
            }
        if (!Found)
            Fail("fsBold, fsItalic, fsUnderline or fsStrikeOut");
    }
    return Result;
}

} // namespace published
