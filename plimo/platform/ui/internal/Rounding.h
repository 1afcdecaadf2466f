// The platform's rounding of sizes, shared by the portable fonts and each side's drawing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace plimo::native {

// Rounded A * B / C, halves away from zero, for A and B of 32 bits and C != 0: never overflows.
inline std::int64_t MulDiv64(std::int64_t A, std::int64_t B, std::int64_t C) {
    std::int64_t n = A * B;
    if (C < 0)
        n = -n, C = -C;
    return n >= 0 ? (n + C / 2) / C : -((-n + C / 2) / C);
}

inline int ClampToInt(std::int64_t V, std::int64_t Low = std::numeric_limits<int>::min()) {
    return static_cast<int>(std::clamp<std::int64_t>(V, Low, std::numeric_limits<int>::max()));
}

} // namespace plimo::native
