#include "plimo/platform/core/Text.h"

#include "plimo/platform/core/Exceptions.h"

#include <cerrno>
#include <iconv.h>

namespace plimo {

namespace {

// An open descriptor of one direction, reset before every use so that a failed conversion leaves
// no shift state behind for the next one. A descriptor holds its conversion's state, so each
// thread has its own (ToAnsi, ToUtf8).
class TConverter {
public:
    TConverter(const char* To, const char* From) : FDescriptor(iconv_open(To, From)) {}
    ~TConverter() {
        if (FDescriptor != reinterpret_cast<iconv_t>(-1))
            iconv_close(FDescriptor);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // False when the input holds a character (or byte) that the target cannot take.
    bool Convert(std::string_view In, std::string& Out) {
        Out.clear();
        if (FDescriptor == reinterpret_cast<iconv_t>(-1))
            throw EConvertError("The C library has no conversion for code page 932.");
        iconv(FDescriptor, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(In.data());
        std::size_t inLeft = In.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t rc = iconv(FDescriptor, &inPtr, &inLeft, &outPtr, &outLeft);
            Out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false; // EILSEQ, or EINVAL for a sequence cut short at the end
            if (rc != static_cast<std::size_t>(-1) && rc > 0)
                return false; // irreversible conversions: never accept a substitute
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(FDescriptor, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        Out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
    }

private:
    iconv_t FDescriptor;
};

TConverter& ToAnsi() {
    thread_local TConverter converter("CP932", "UTF-8");
    return converter;
}

TConverter& ToUtf8() {
    thread_local TConverter converter("UTF-8", "CP932");
    return converter;
}

// The C library also maps some look-alikes onto CP932 (U+00A5 onto 0x5C, U+301C onto 0x8160),
// which read back as other characters. Only a text that comes back unchanged is held.
bool ConvertToAnsi(std::string_view Utf8, AnsiString& Ansi) {
    std::string back;
    return ToAnsi().Convert(Utf8, Ansi) && ToUtf8().Convert(Ansi, back) && back == Utf8;
}

} // namespace

bool IsLeadByte(unsigned char b) noexcept {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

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
    if (!ToUtf8().Convert(Ansi, result))
        throw EConvertError("The text is not valid in code page 932.");
    return result;
}

std::string AnsiToUtf8Shown(std::string_view Ansi) {
    std::string result;
    try {
        if (ToUtf8().Convert(Ansi, result))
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
            converted = ToUtf8().Convert(Ansi.substr(i, n), one);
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
    } Pairs[] = {{U'\u301C', U'\uFF5E'}, {U'\u2016', U'\u2225'}, {U'\u2212', U'\uFF0D'},
                 {U'\u00A2', U'\uFFE0'}, {U'\u00A3', U'\uFFE1'}, {U'\u00AC', U'\uFFE2'}};
    for (const auto& P : Pairs)
        if (P.LookAlike == C)
            return P.Held;
    return C;
}

} // namespace plimo
