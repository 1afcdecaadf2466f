/*
 * Reads form-description values as C++ types and words the errors for those that do not fit. Each
 * reader checks the value's kind before it uses the matching field; Fail and FailIdent throw, so
 * the code after a failed check never runs.
 */
#include "plimo/platform/core/Published.h"

#include "plimo/platform/core/FormReader.h"

#include <limits>
#include <string>

namespace plimo {

// Declared in FormReader.h; defined here, with the property writers that use it.
std::string QuoteName(std::string_view Name) {
    constexpr std::size_t maxQuoted = 64;
    // Appended, not added up: GCC 12 at -O3 misreports "literal" + string as an overlap.
    std::string quoted = "'";
    quoted.append(Name.substr(0, maxQuoted));
    // A name of 64 bytes is quoted whole; one of 65 loses its last byte and ends in "...'".
    quoted += Name.size() > maxQuoted ? "...'" : "'";
    return quoted;
}

namespace published {

void Fail(std::string_view What) {
    throw Exception(Format("Invalid property value: %s expected", {What}));
}

int Integer(const TFormValue& Value) {
    if (Value.Kind != TFormValue::TKind::Integer)
        Fail("an integer");
    // Checked before the cast, which would otherwise change the number: 2147483648 is refused
    // here.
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

// The result refers to the text inside Value, so it must not outlive Value.
const AnsiString& Ident(const TFormValue& Value) {
    if (Value.Kind != TFormValue::TKind::Ident)
        Fail("an identifier");
    return Value.Text;
}

bool Boolean(const TFormValue& Value) {
    static constexpr TIdentValue<bool> values[] = {{"False", false}, {"True", true}};
    if (Value.Kind == TFormValue::TKind::Ident)
        if (const bool* found = FindIdent(Value.Text, values))
            return *found;
    // Reached both by a value of another kind and by an identifier that is neither name.
    Fail("True or False");
}

void FailIdent(std::string_view Name, std::span<const std::string_view> Idents) {
    const std::string quoted = QuoteName(Name);
    std::string list;
    for (std::size_t i = 0; i < Idents.size(); ++i) {
        // Three identifiers read "A, B or C", two read "A or B".
        if (i > 0)
            list += i + 1 == Idents.size() ? " or " : ", ";
        list.append(Idents[i]);
    }
    throw Exception(
        Format("Invalid property value %s: %s expected", {std::string_view(quoted), list}));
}

} // namespace published

} // namespace plimo
