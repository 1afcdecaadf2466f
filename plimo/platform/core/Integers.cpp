/*
 * Converts between text and integers. ParseInt does the reading for both entry points: StrToInt
 * turns its refusal into an EConvertError, while TryStrToInt hands it back as false.
 */
#include "plimo/platform/core/Integers.h"

#include "plimo/platform/core/Messages.h"
#include "plimo/platform/core/Text.h"

#include <string>

namespace plimo {

namespace {

int HexDigit(char C) noexcept {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Value is written only on success. Leading spaces are skipped, but a trailing one fails as a
// character that is no digit.
bool ParseInt(std::string_view S, std::int32_t& Value) noexcept {
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    std::string_view rest = S.substr(i);
    if (rest.empty())
        return false;

    bool hex = false;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (hex) {
        if (rest.empty())
            return false;
        std::uint64_t v = 0;
        for (char c : rest) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<std::uint64_t>(d);
            // Tested after each digit, so v never grows past 36 bits and cannot wrap.
            if (v > 0xFFFFFFFFu)
                return false;
        }
        // Hexadecimal gives the 32-bit pattern, not a magnitude: $FFFFFFFF becomes -1 and
        // $80000000 the lowest value.
        Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }

    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty())
        return false;
    std::int64_t v = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // One more than the highest value is let through, because the sign is applied only later:
        // "-2147483648" is accepted, while "2147483648" fails at the last test below.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

std::int32_t StrToInt(std::string_view S) {
    std::int32_t value = 0;
    if (!ParseInt(S, value))
        throw EConvertError(plimo::Format(SInvalidInteger(), {S}),
                            TWhat{"'" + AnsiToUtf8Shown(S) + "' is not an integer."});
    return value;
}

bool TryStrToInt(std::string_view S, std::int32_t& Value) noexcept {
    return ParseInt(S, Value);
}

AnsiString IntToStr(std::int64_t Value) {
    return std::to_string(Value);
}

} // namespace plimo
