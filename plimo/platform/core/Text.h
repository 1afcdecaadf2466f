// Byte strings in the system code page (CP932, Shift-JIS) and the conversions at its edges. Every
// function here may run on any thread: each thread converts with a state of its own.
#pragma once

#include "plimo/platform/core/Export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace plimo {

// Bytes in the system code page, in memory and on disk.
using AnsiString = std::string;

enum class TMbcsByteType { mbSingleByte, mbLeadByte, mbTrailByte };

// CP932's lead bytes, as two ranges: 0x81-0x9F and 0xE0-0xFC. The byte after a lead byte is its
// trail, whatever its value. Every rule that looks for a delimiter byte goes through these.
inline constexpr unsigned char LeadByteRanges[2][2] = {{0x81, 0x9F}, {0xE0, 0xFC}};
constexpr bool IsLeadByte(unsigned char B) noexcept {
    return (B >= LeadByteRanges[0][0] && B <= LeadByteRanges[0][1]) ||
           (B >= LeadByteRanges[1][0] && B <= LeadByteRanges[1][1]);
}

// A single-byte ASCII letter in lower case, every other byte as it is: the letter case that
// names, identifiers and class names ignore.
constexpr char AsciiLower(char C) noexcept {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C;
}

// What the byte at Index is, judged by scanning S from its start.
PLIMO_API TMbcsByteType ByteType(std::string_view S, std::size_t Index) noexcept;

// Index of the last byte of S that is one of Delimiters and not a trail byte; npos if none.
PLIMO_API std::size_t LastDelimiter(std::string_view Delimiters, std::string_view S) noexcept;

// UTF-8 to CP932. Raises EConvertError for a text that CP932 cannot hold; never substitutes "?".
PLIMO_API AnsiString Utf8ToAnsi(std::string_view Utf8);
// CP932 to UTF-8. Raises EConvertError for bytes that are not CP932.
PLIMO_API std::string AnsiToUtf8(std::string_view Ansi);
// CP932 to UTF-8 for people to read: a byte that does not belong to a CP932 character becomes
// U+FFFD. Raises nothing but std::bad_alloc.
PLIMO_API std::string AnsiToUtf8Shown(std::string_view Ansi);
// Whether CP932 can hold the UTF-8 text.
PLIMO_API bool CanHoldInAnsi(std::string_view Utf8) noexcept;
// The character that CP932 holds for a look-alike which Japanese input methods produce (U+301C
// WAVE DASH for U+FF5E FULLWIDTH TILDE, 0x8160; likewise U+2016, U+2212, U+00A2, U+00A3 and
// U+00AC); any other character as it is.
PLIMO_API char32_t AnsiLookAlike(char32_t C) noexcept;

// A literal of the system, written in UTF-8 in the source, as CP932 bytes; converted once.
#define PLIMO_SJIS(literal)                                                                        \
    ([]() -> const ::plimo::AnsiString& {                                                          \
        static const ::plimo::AnsiString converted = ::plimo::Utf8ToAnsi(literal);                 \
        return converted;                                                                          \
    }())
// The short name, for the sources of this tree alone: a program that includes the headers gets
// no macro of so common a name.
#ifdef PLIMO_SHORT_SJIS
#define SJIS(literal) PLIMO_SJIS(literal)
#endif

} // namespace plimo
