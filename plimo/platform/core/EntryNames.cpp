// Which bytes of CP932 text are trail bytes depends on everything before them: the byte after a
// lead byte is its trail, whatever its value. Word at a time that still takes one pass: after a
// byte that cannot lead, a character starts; in a run of lead-byte values from there, every
// other byte leads, so the run's parity decides the byte after it.
#include "plimo/platform/core/internal/EntryNames.h"

#include "plimo/platform/core/Text.h"
#include "plimo/platform/core/internal/KeyedHash.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plimo {

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ull;
constexpr std::uint64_t Highs = Ones * 0x80;
constexpr std::uint64_t Lows = Ones * 0x7F;

// N bytes (up to eight) at P, little-endian, the rest zero. Short lengths take two loads that
// may overlap, which costs less than a call to memcpy or a loop.
inline std::uint64_t LoadWord(const char* P, std::size_t N) noexcept {
    auto byte = [P](std::size_t I) { return std::uint64_t{static_cast<unsigned char>(P[I])}; };
    if (N >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, P, 4);
        std::memcpy(&hi, P + N - 4, 4);
        if (N == 8)
            return lo | std::uint64_t{hi} << 32;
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
    std::uint64_t w;
    std::memcpy(&w, P + N - 8, 8);
    return w >> (8 * (8 - k));
}

// 0x80 in each byte whose value (below 0x80) lies in [Lo, Hi]; no sum carries into the next byte.
constexpr std::uint64_t InRange(std::uint64_t Low7, unsigned Lo, unsigned Hi) noexcept {
    return (Low7 + Ones * (0x80 - Lo)) & ~(Low7 + Ones * (0x7F - Hi)) & Highs;
}

// The 0x80 bits of a byte mask as eight bits, byte i to bit i.
inline unsigned BitsOf(std::uint64_t M) noexcept {
    M >>= 7;
    M |= M >> 7;
    M |= M >> 14;
    M |= M >> 28;
    return static_cast<unsigned>(M & 0xFF);
}

// Eight bits back to a byte mask: bit i to 0x80 in byte i.
inline std::uint64_t BytesOf(unsigned Bits) noexcept {
    std::uint64_t x = (std::uint64_t{Bits} * Ones) & 0x8040201008040201ull;
    return (x + Lows) & Highs;
}

// Bit i set when byte i of the eight in W (little-endian) is one that IsLeadByte accepts.
inline unsigned LeadByteBits(std::uint64_t W) noexcept {
    // IsLeadByte's ranges, by their low seven bits (both have the top bit set).
    constexpr auto low = [](unsigned char B) { return B & 0x7Fu; };
    std::uint64_t low7 = W & Lows;
    return BitsOf((InRange(low7, low(LeadByteRanges[0][0]), low(LeadByteRanges[0][1])) |
                   InRange(low7, low(LeadByteRanges[1][0]), low(LeadByteRanges[1][1]))) &
                  W);
}

// Of the bytes that may lead (bits of Candidates), those that do, given whether byte 0 is the
// trail of the word before. A run that starts on an odd bit is cleared by adding its first bit,
// which leaves the runs that start on an even bit.
inline unsigned Leads(unsigned Candidates, bool FirstIsTrail) noexcept {
    constexpr unsigned even = 0x55u;
    unsigned c = Candidates & ~unsigned{FirstIsTrail};
    unsigned starts = c & ~(c << 1);
    unsigned evenRuns = (c + (starts & ~even)) & c;
    return (evenRuns & even) | (c & ~evenRuns & ~even);
}

// The trail bytes of W as a byte mask. Trail says whether W's first byte is the trail of the
// byte before, and becomes whether the next word's first byte is.
inline std::uint64_t TrailBytes(std::uint64_t W, bool& Trail) noexcept {
    unsigned first = Trail ? 1u : 0u;
    if ((W & Highs) == 0) { // nothing here leads
        Trail = false;
        return first ? 0x80 : 0;
    }
    unsigned leads = Leads(LeadByteBits(W), Trail);
    Trail = (leads >> 7) & 1;
    return BytesOf(((leads << 1) | first) & 0xFF);
}

// The word with its single-byte ASCII letters in lower case.
inline std::uint64_t Folded(std::uint64_t W, bool& Trail) noexcept {
    std::uint64_t letters = InRange(W & Lows, 'A', 'Z') & ~W & ~TrailBytes(W, Trail);
    return W | (letters >> 2);
}

inline std::uint64_t MixWord(std::uint64_t H, std::uint64_t W) noexcept {
    H = (H ^ W) * 0x9E3779B97F4A7C15ull;
    return H ^ (H >> 29);
}

// Index of the first byte from 0x80 up among the first N of P, or N.
std::size_t FirstHigh(const char* P, std::size_t N) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= N; i += 8)
        if (std::uint64_t h = LoadWord(P + i, 8) & Highs)
            return i + static_cast<std::size_t>(__builtin_ctzll(h)) / 8;
    for (; i < N; ++i)
        if (static_cast<unsigned char>(P[i]) >= 0x80)
            return i;
    return N;
}

} // namespace

std::uint32_t FindNameEnd(std::string_view S) noexcept {
    const char* p = S.data();
    std::size_t n = S.size();
    const void* eq = n ? std::memchr(p, '=', n) : nullptr;
    if (!eq)
        return NoName;
    std::size_t pos = static_cast<std::size_t>(static_cast<const char*>(eq) - p);
    // Before the first byte from 0x80 up every byte is a character of its own.
    std::size_t i = FirstHigh(p, pos);
    if (i == pos)
        return static_cast<std::uint32_t>(pos);
    bool trail = false;
    while (i < n) {
#if defined(__SSE2__)
        // Skip sixteen bytes at a time that hold neither "=" nor a byte that may lead.
        if (!trail) {
            const __m128i equals = _mm_set1_epi8('=');
            while (i + 16 <= n) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, equals), v)) != 0)
                    break;
                i += 16;
            }
            if (i == n)
                break;
        }
#endif
        std::size_t k = n - i < 8 ? n - i : 8;
        std::uint64_t w = k == 8 ? LoadWord(p + i, 8) : TailWord(p, n, i);
        std::uint64_t x = w ^ (Ones * '=');
        std::uint64_t equalsAt = ~(((x & Lows) + Lows) | x) & Highs;
        equalsAt &= ~TrailBytes(w, trail);
        if (equalsAt)
            return static_cast<std::uint32_t>(
                i + static_cast<std::size_t>(__builtin_ctzll(equalsAt)) / 8);
        i += k;
    }
    return NoName;
}

std::uint32_t NameHash(std::string_view S) noexcept {
    std::uint64_t h = 0xCBF29CE484222325ull ^ S.size();
    bool trail = false;
    std::size_t i = 0;
    for (; i + 8 <= S.size(); i += 8)
        h = MixWord(h, Folded(LoadWord(S.data() + i, 8), trail));
    if (i < S.size())
        h = MixWord(h, Folded(TailWord(S.data(), S.size(), i), trail));
    std::uint32_t x = static_cast<std::uint32_t>(h ^ (h >> 32));
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

namespace {

// NH, the hash of UMAC (RFC 4418), over blocks of this many words: each word's two 32-bit halves,
// each added to its half of the key word at that place, multiplied together and summed. Two
// names of the same length share a block's sum with a chance of 2^-32 for a random key, and no
// file can tell the key; the sums and the length then go through SipHash.
constexpr std::size_t NhWords = 32;

struct TNhKey {
    std::uint64_t Words[NhWords];
    TProcessKey Final;
};

// Drawn from the process's key by SipHash itself.
TNhKey MakeNhKey() noexcept {
    TNhKey key{};
    for (std::size_t i = 0; i < NhWords; ++i)
        key.Words[i] = TSipHash().Finish(0x4E48000000000000ull | i);
    key.Final = {TSipHash().Finish(0x4E48010000000000ull),
                 TSipHash().Finish(0x4E48020000000000ull)};
    return key;
}

inline std::uint64_t NhTerm(std::uint64_t W, std::uint64_t K) noexcept {
    std::uint32_t lo = static_cast<std::uint32_t>(W) + static_cast<std::uint32_t>(K);
    std::uint32_t hi = static_cast<std::uint32_t>(W >> 32) + static_cast<std::uint32_t>(K >> 32);
    return std::uint64_t{lo} * hi;
}

} // namespace

std::uint32_t KeyedNameHash(std::string_view S) noexcept {
    // The folded words are what the key mixes, so names that match hash alike. NH's terms do not
    // wait on each other, so that a long name costs little more than reading it.
    static const TNhKey key = MakeNhKey();
    TSipHash h(key.Final);
    bool trail = false;
    std::uint64_t sum = 0;
    std::size_t i = 0, k = 0;
    for (; i + 8 <= S.size(); i += 8) {
        sum += NhTerm(Folded(LoadWord(S.data() + i, 8), trail), key.Words[k]);
        if (++k == NhWords) {
            h.Compress(sum);
            sum = 0;
            k = 0;
        }
    }
    if (i < S.size())
        sum += NhTerm(Folded(TailWord(S.data(), S.size(), i), trail), key.Words[k]);
    h.Compress(sum);
    std::uint64_t x = h.Finish(S.size());
    return static_cast<std::uint32_t>(x ^ (x >> 32));
}

bool NamesMatch(std::string_view A, std::string_view B) noexcept {
    if (A.size() != B.size())
        return false;
    std::size_t n = A.size();
    if (n <= 16) { // most names: two words each, no call
        std::size_t head = n < 8 ? n : 8;
        if (LoadWord(A.data(), head) == LoadWord(B.data(), head) &&
            (n <= 8 || TailWord(A.data(), n, 8) == TailWord(B.data(), n, 8)))
            return true;
    } else if (std::memcmp(A.data(), B.data(), n) == 0) {
        return true;
    }
    // Equal folded words keep both names in step, so each name's own trail bytes are the same.
    bool trailA = false, trailB = false;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (Folded(LoadWord(A.data() + i, 8), trailA) != Folded(LoadWord(B.data() + i, 8), trailB))
            return false;
    return i == n ||
           Folded(TailWord(A.data(), n, i), trailA) == Folded(TailWord(B.data(), n, i), trailB);
}

} // namespace plimo
