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

using namespace namewords;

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

// 0x80 in each byte of W that is "=".
inline std::uint64_t EqualsIn(std::uint64_t W) noexcept {
    std::uint64_t x = W ^ (Ones * '=');
    return ~(((x & Lows) + Lows) | x) & Highs;
}

// Index of the first byte among the N at P that is "=" or from 0x80 up, or N: before it every
// byte is a character of its own.
std::size_t FirstStop(const char* P, std::size_t N) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi8('=');
    for (; i + 16 <= N; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
        if (int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, equals), v)))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
#endif
    for (; i < N; i += 8) {
        std::uint64_t w = N - i >= 8 ? Load8(P + i) : TailWord(P, N, i);
        if (std::uint64_t stop = (EqualsIn(w) | w) & Highs)
            return i + static_cast<std::size_t>(__builtin_ctzll(stop)) / 8;
    }
    return N;
}

} // namespace

std::uint32_t FindNameEnd(std::string_view S) noexcept {
    const char* p = S.data();
    std::size_t n = S.size();
    // One pass for the common line: an "=" before any byte that may lead.
    std::size_t i = FirstStop(p, n);
    if (i == n)
        return NoName;
    if (p[i] == '=')
        return static_cast<std::uint32_t>(i);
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
        std::uint64_t w = k == 8 ? Load8(p + i) : TailWord(p, n, i);
        std::uint64_t equalsAt = EqualsIn(w) & ~TrailBytes(w, trail);
        if (equalsAt)
            return static_cast<std::uint32_t>(
                i + static_cast<std::size_t>(__builtin_ctzll(equalsAt)) / 8);
        i += k;
    }
    return NoName;
}

std::uint32_t namewords::AnyNameHash(std::string_view S) noexcept {
    std::uint64_t h = Seed ^ S.size();
    bool trail = false;
    std::size_t i = 0;
    for (; i + 8 <= S.size(); i += 8)
        h = MixWord(h, Folded(Load8(S.data() + i), trail));
    if (i < S.size())
        h = MixWord(h, Folded(TailWord(S.data(), S.size(), i), trail));
    return FinishHash(h);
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
        sum += NhTerm(Folded(Load8(S.data() + i), trail), key.Words[k]);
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

bool namewords::NamesFolded(std::string_view A, std::string_view B) noexcept {
    // Equal folded words keep both names in step, so each name's own trail bytes are the same.
    std::size_t n = A.size();
    bool trailA = false, trailB = false;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (Folded(Load8(A.data() + i), trailA) != Folded(Load8(B.data() + i), trailB))
            return false;
    return i == n ||
           Folded(TailWord(A.data(), n, i), trailA) == Folded(TailWord(B.data(), n, i), trailB);
}

} // namespace plimo
