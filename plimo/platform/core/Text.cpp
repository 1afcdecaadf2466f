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
        throw EConvertError("The text cannot be held in code page 932.");
    return result;
}

std::string AnsiToUtf8(std::string_view Ansi) {
    std::string result;
    if (!native::Utf8FromCp932(Ansi, result))
        throw EConvertError("The text is not valid in code page 932.");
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
