#include "plimo/platform/core/Text.h"

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/internal/Native.h"

namespace plimo {

namespace {

// The C library also maps some look-alikes onto CP932 (U+00A5 onto 0x5C, U+301C onto 0x8160),
// which read back as other characters. Only a text that comes back unchanged is held.
bool ConvertToAnsi(std::string_view Utf8, AnsiString& Ansi) {
    std::string back;
    return native::Cp932FromUtf8(Utf8, Ansi) && native::Utf8FromCp932(Ansi, back) && back == Utf8;
}

std::string Hex(unsigned Value, int Digits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(Digits), '0');
    for (int i = Digits - 1; i >= 0; --i, Value >>= 4)
        out[static_cast<std::size_t>(i)] = digits[Value & 0xF];
    return out;
}

// The length of the UTF-8 sequence at S[At], or 0 where none starts there.
std::size_t Utf8Length(std::string_view S, std::size_t At, char32_t& C) noexcept {
    const auto b = [&](std::size_t Offset) { return static_cast<unsigned char>(S[At + Offset]); };
    const unsigned char lead = b(0);
    std::size_t n = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (n == 0 || At + n > S.size())
        return 0;
    C = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        C = (C << 6) | (b(i) & 0x3F);
    }
    // Overlong forms, surrogates and what lies beyond U+10FFFF are not UTF-8.
    if ((n == 3 && C < 0x800) || (n == 4 && (C < 0x10000 || C > 0x10FFFF)) ||
        (C >= 0xD800 && C <= 0xDFFF))
        return 0;
    return n;
}

std::string CodePoint(char32_t C) {
    return "U+" + Hex(static_cast<unsigned>(C), C > 0xFFFF ? 5 : 4);
}

// Why CP932 cannot hold Utf8, in English: the first character that fails, what it is, where it
// stands (the how-manieth character, at which byte) and why, which differs for a text that is
// not UTF-8, a character CP932 has no code for, and one it would read back as another.
std::string WhyNotHeld(std::string_view Utf8) {
    std::size_t character = 1;
    for (std::size_t at = 0; at < Utf8.size(); ++character) {
        char32_t c = 0;
        const std::size_t n = Utf8Length(Utf8, at, c);
        const std::string where =
            "character " + std::to_string(character) + " (byte " + std::to_string(at + 1) + ")";
        if (n == 0)
            return "The text is not UTF-8: " + where + " is the byte 0x" +
                   Hex(static_cast<unsigned char>(Utf8[at]), 2) +
                   ", which does not begin a whole UTF-8 character.";
        const std::string_view one = Utf8.substr(at, n);
        AnsiString ansi;
        std::string back;
        if (!native::Cp932FromUtf8(one, ansi))
            return "The text cannot be held in code page 932: " + where + ", \"" +
                   std::string(one) + "\" (" + CodePoint(c) + "), has no code there.";
        if (!native::Utf8FromCp932(ansi, back) || back != one) {
            char32_t other = 0;
            const bool decoded = !back.empty() && Utf8Length(back, 0, other) == back.size();
            return "The text cannot be held in code page 932: " + where + ", \"" +
                   std::string(one) + "\" (" + CodePoint(c) + "), would read back as " +
                   (decoded ? "\"" + back + "\" (" + CodePoint(other) + ")" : "another character") +
                   ".";
        }
        at += n;
    }
    return "The text cannot be held in code page 932.";
}

// Why Ansi is not CP932, in English: the first byte that begins no character and where.
std::string WhyNotCp932(std::string_view Ansi) {
    std::string out;
    for (std::size_t at = 0; at < Ansi.size();) {
        const bool lead = IsLeadByte(static_cast<unsigned char>(Ansi[at]));
        const std::size_t n = lead && at + 1 < Ansi.size() ? 2 : 1;
        if (!native::Utf8FromCp932(Ansi.substr(at, n), out)) {
            std::string bytes = "0x" + Hex(static_cast<unsigned char>(Ansi[at]), 2);
            if (n == 2)
                bytes += " 0x" + Hex(static_cast<unsigned char>(Ansi[at + 1]), 2);
            return "The text is not valid in code page 932: " + bytes + " at byte " +
                   std::to_string(at + 1) +
                   (lead && n == 1 ? " is a lead byte with no byte after it."
                                   : " is no character there.");
        }
        at += n;
    }
    return "The text is not valid in code page 932.";
}

// The exception for a failed conversion: its message as it always was, what() saying why.
template <class Why>
EConvertError ConversionError(const char* Message, Why Explain, std::string_view Text) {
    try {
        return EConvertError(Message, TWhat{Explain(Text)});
    } catch (const EConvertError&) {
        return EConvertError(Message); // no converter: nothing more to say
    }
}

} // namespace

TMbcsByteType ByteType(std::string_view S, std::size_t Index) noexcept {
    std::size_t i = 0;
    while (i < Index && i < S.size()) {
        if (IsLeadByte(static_cast<unsigned char>(S[i])) && i + 1 < S.size()) {
            if (i + 1 == Index)
                return TMbcsByteType::mbTrailByte;
            i += 2;
        } else {
            ++i;
        }
    }
    if (Index < S.size() && IsLeadByte(static_cast<unsigned char>(S[Index])))
        return TMbcsByteType::mbLeadByte;
    return TMbcsByteType::mbSingleByte;
}

std::size_t LastDelimiter(std::string_view Delimiters, std::string_view S) noexcept {
    std::size_t found = std::string_view::npos;
    std::size_t i = 0;
    while (i < S.size()) {
        if (IsLeadByte(static_cast<unsigned char>(S[i]))) {
            i += 2; // the trail byte never counts
            continue;
        }
        if (Delimiters.find(S[i]) != std::string_view::npos)
            found = i;
        ++i;
    }
    return found;
}

AnsiString Utf8ToAnsi(std::string_view Utf8) {
    AnsiString result;
    if (!ConvertToAnsi(Utf8, result))
        throw ConversionError("The text cannot be held in code page 932.", WhyNotHeld, Utf8);
    return result;
}

std::string AnsiToUtf8(std::string_view Ansi) {
    std::string result;
    if (!native::Utf8FromCp932(Ansi, result))
        throw ConversionError("The text is not valid in code page 932.", WhyNotCp932, Ansi);
    return result;
}

std::string AnsiToUtf8Shown(std::string_view Ansi) {
    std::string result;
    try {
        if (native::Utf8FromCp932(Ansi, result))
            return result;
    } catch (const EConvertError&) {
        // no converter at all: the ASCII bytes still read, the others are marked below
    }
    // Character by character, so that only the bytes that are not CP932 are lost.
    result.clear();
    std::string one;
    for (std::size_t i = 0; i < Ansi.size();) {
        std::size_t n =
            IsLeadByte(static_cast<unsigned char>(Ansi[i])) && i + 1 < Ansi.size() ? 2 : 1;
        bool converted = false;
        try {
            converted = native::Utf8FromCp932(Ansi.substr(i, n), one);
        } catch (const EConvertError&) {
        }
        if (converted) {
            result += one;
        } else if (static_cast<unsigned char>(Ansi[i]) < 0x80) {
            result += Ansi[i];
            n = 1;
        } else {
            result += "\xEF\xBF\xBD"; // U+FFFD
            n = 1;
        }
        i += n;
    }
    return result;
}

bool CanHoldInAnsi(std::string_view Utf8) noexcept {
    try {
        AnsiString result;
        return ConvertToAnsi(Utf8, result);
    } catch (...) {
        return false;
    }
}

char32_t AnsiLookAlike(char32_t C) noexcept {
    // JIS X 0208's mapping to Unicode, which input methods follow, against CP932's.
    static constexpr struct {
        char32_t LookAlike, Held;
    } pairs[] = {{U'\u301C', U'\uFF5E'}, {U'\u2016', U'\u2225'}, {U'\u2212', U'\uFF0D'},
                 {U'\u00A2', U'\uFFE0'}, {U'\u00A3', U'\uFFE1'}, {U'\u00AC', U'\uFFE2'}};
    for (const auto& p : pairs)
        if (p.LookAlike == C)
            return p.Held;
    return C;
}

} // namespace plimo
