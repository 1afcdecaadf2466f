// Cutting text into lines, sixteen bytes at a time where SSE2 is at hand: every line end (CR,
// LF, or CR LF counted once) ends a line, and a last line without an end is one too. The line
// list's loader: part of TStringList's inner working.
#pragma once

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plimo {

// Bit i of CR and LF tells whether byte i of the 16 at P is a CR or an LF.
inline void LineEndMasks(const char* P, std::size_t N, unsigned& CR, unsigned& LF) noexcept {
#if defined(__SSE2__)
    if (N == 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        CR = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        LF = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        return;
    }
#endif
    CR = LF = 0;
    for (std::size_t i = 0; i < N; ++i) {
        CR |= static_cast<unsigned>(P[i] == '\r') << i;
        LF |= static_cast<unsigned>(P[i] == '\n') << i;
    }
}

// Calls Cut(Begin, End) for each line of the Size bytes at P, in order, with the offsets of its
// first byte and of its end (the line end is not part of it).
template <typename TCut> void ForEachLine(const char* P, std::size_t Size, TCut&& Cut) {
    std::size_t start = 0;
    std::size_t skipLF = static_cast<std::size_t>(-1); // where the LF of a CR LF pair lies
    for (std::size_t at = 0; at < Size; at += 16) {
        std::size_t n = std::min<std::size_t>(16, Size - at);
        unsigned cr, lf;
        LineEndMasks(P + at, n, cr, lf);
        for (unsigned m = cr | lf; m; m &= m - 1) {
            std::size_t pos = at + static_cast<std::size_t>(__builtin_ctz(m));
            if (pos != skipLF) {
                Cut(start, pos);
                if (P[pos] == '\r' && pos + 1 < Size && P[pos + 1] == '\n')
                    skipLF = pos + 1;
            }
            start = pos + 1;
        }
    }
    if (start < Size)
        Cut(start, Size);
}

// Line ends among the N bytes at P: every LF, and every CR not followed by an LF among them (a
// CR at the very end counts; the caller takes it back when the next bytes start with an LF).
std::size_t CountLineEnds(const char* P, std::size_t N) noexcept;

// Counts the lines of a text that arrives in pieces: every line end (CR, LF, or CR LF counted
// once) ends one, and a last line without an end is one too.
class TLineCounter {
public:
    void Add(const char* P, std::size_t N) noexcept {
        if (N == 0)
            return;
        FEnds += CountLineEnds(P, N);
        if (FLast == '\r' && P[0] == '\n')
            --FEnds; // a CR LF split between two pieces
        FLast = P[N - 1];
    }
    std::size_t Lines() const noexcept {
        bool open = FLast != 0 && FLast != '\r' && FLast != '\n';
        return FEnds + (open ? 1 : 0);
    }

private:
    std::size_t FEnds = 0;
    char FLast = 0; // never NUL within the text
};

} // namespace plimo
