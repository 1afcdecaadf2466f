// The name rules of a line list, eight bytes at a time: where a line's name ends, and a hash and
// a comparison of names that agree with each other. Part of TStringList's inner working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plimo {

// What FindNameEnd answers for a line without an entry.
inline constexpr std::uint32_t NoName = 0xFFFFFFFEu;

// Where the name of the line S ends: at its first "=" that is not the trail byte of a CP932
// double-byte character; NoName when there is none. S must be shorter than NoName bytes.
std::uint32_t FindNameEnd(std::string_view S) noexcept;

// A hash of Name with single-byte ASCII letters folded to lower case. A trail byte (such as the
// "A" of 0x83 0x41) is part of another character and is hashed as it stands. Fast, and public:
// a file can pick names that share its values.
inline std::uint32_t NameHash(std::string_view Name) noexcept;
// The same under a key drawn at random per process (KeyedHash.h), which no file can aim at;
// slower.
std::uint32_t KeyedNameHash(std::string_view Name) noexcept;

// Whether A and B are the same name by the rule NameHash folds by: equal lengths, equal bytes
// but for the case of single-byte ASCII letters. Equal names have equal hashes.
inline bool NamesMatch(std::string_view A, std::string_view B) noexcept;

// The words that the rules work on, and the short names' paths, here so that the index's
// look-up takes them in line: most names are ASCII and fit in two words.
namespace namewords {

inline constexpr std::uint64_t Ones = 0x0101010101010101ull;
inline constexpr std::uint64_t Highs = Ones * 0x80;
inline constexpr std::uint64_t Lows = Ones * 0x7F;
inline constexpr std::uint64_t Seed = 0xCBF29CE484222325ull;

inline std::uint64_t Load8(const char* P) noexcept {
    std::uint64_t w;
    std::memcpy(&w, P, 8);
    return w;
}

// N bytes (up to eight) at P, little-endian, the rest zero. Short lengths take two loads that
// may overlap, which costs less than a call to memcpy or a loop.
inline std::uint64_t LoadWord(const char* P, std::size_t N) noexcept {
    auto byte = [P](std::size_t I) { return std::uint64_t{static_cast<unsigned char>(P[I])}; };
    if (N >= 4) {
        if (N == 8)
            return Load8(P);
        std::uint32_t lo, hi;
        std::memcpy(&lo, P, 4);
        std::memcpy(&hi, P + N - 4, 4);
        return lo | std::uint64_t{hi} << (8 * (N - 4));
    }
    if (N == 0)
        return 0;
    return byte(0) | byte(N / 2) << (8 * (N / 2)) | byte(N - 1) << (8 * (N - 1));
}

// The bytes from I to the end of the N at P (fewer than eight), as LoadWord gives them. From
// eight bytes up it loads the last eight and shifts, rather than assemble byte by byte.
inline std::uint64_t TailWord(const char* P, std::size_t N, std::size_t I) noexcept {
    std::size_t k = N - I;
    if (N < 8)
        return LoadWord(P + I, k);
    return Load8(P + N - 8) >> (8 * (8 - k));
}

// 0x80 in each byte whose value (below 0x80) lies in [Lo, Hi]; no sum carries into the next byte.
constexpr std::uint64_t InRange(std::uint64_t Low7, unsigned Lo, unsigned Hi) noexcept {
    return (Low7 + Ones * (0x80 - Lo)) & ~(Low7 + Ones * (0x7F - Hi)) & Highs;
}

// A word without bytes from 0x80 up (so without trail bytes) with its letters in lower case.
constexpr std::uint64_t FoldedAscii(std::uint64_t W) noexcept {
    return W | (InRange(W, 'A', 'Z') >> 2);
}

inline std::uint64_t MixWord(std::uint64_t H, std::uint64_t W) noexcept {
    H = (H ^ W) * 0x9E3779B97F4A7C15ull;
    return H ^ (H >> 29);
}

inline std::uint32_t FinishHash(std::uint64_t H) noexcept {
    std::uint32_t x = static_cast<std::uint32_t>(H ^ (H >> 32));
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// NameHash and NamesMatch of any names (double-byte characters, long names); NamesFolded only
// for names of one length whose bytes differ.
std::uint32_t AnyNameHash(std::string_view Name) noexcept;
bool NamesFolded(std::string_view A, std::string_view B) noexcept;

} // namespace namewords

inline std::uint32_t NameHash(std::string_view Name) noexcept {
    using namespace namewords;
    const std::size_t n = Name.size();
    if (n - 1 < 16) { // one to sixteen bytes: one or two words
        const char* p = Name.data();
        std::uint64_t first = LoadWord(p, n < 8 ? n : 8);
        std::uint64_t second = n > 8 ? Load8(p + n - 8) >> (8 * (16 - n)) : 0;
        if (((first | second) & Highs) == 0) {
            std::uint64_t h = MixWord(Seed ^ n, FoldedAscii(first));
            if (n > 8)
                h = MixWord(h, FoldedAscii(second));
            return FinishHash(h);
        }
    }
    return AnyNameHash(Name);
}

inline bool NamesMatch(std::string_view A, std::string_view B) noexcept {
    using namespace namewords;
    const std::size_t n = A.size();
    if (n != B.size())
        return false;
    const char* a = A.data();
    const char* b = B.data();
    if (n >= 8 && n <= 16) { // most names: two words each, which may overlap
        if (Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8))
            return true;
    } else if (n < 8) {
        if (LoadWord(a, n) == LoadWord(b, n))
            return true;
    } else if (std::memcmp(a, b, n) == 0) {
        return true;
    }
    return NamesFolded(A, B);
}

} // namespace plimo
