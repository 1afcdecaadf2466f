// Counting the line ends of a text, sixteen bytes at a time, so that a load sizes its list once.
#include "plimo/platform/core/internal/LineSplitter.h"

namespace plimo {

std::size_t CountLineEnds(const char* P, std::size_t N) noexcept {
    std::size_t ends = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (i + 17 <= N) {
        // Each byte lane counts up to 255 line ends before the lanes are summed.
        __m128i lanes = zero;
        for (int k = 0; k < 255 && i + 17 <= N; ++k, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i + 1));
            __m128i isCR = _mm_cmpeq_epi8(v, cr);
            __m128i pair = _mm_and_si128(isCR, _mm_cmpeq_epi8(next, lf));
            __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_andnot_si128(pair, isCR));
            lanes = _mm_sub_epi8(lanes, end);
        }
        __m128i sums = _mm_sad_epu8(lanes, zero);
        ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < N; ++i) {
        if (P[i] == '\n')
            ++ends;
        else if (P[i] == '\r' && !(i + 1 < N && P[i + 1] == '\n'))
            ++ends;
    }
    return ends;
}

} // namespace plimo
