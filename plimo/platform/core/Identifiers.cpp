/*
 * Compares two names byte by byte with ASCII letters lowered; names of different length differ at
 * once.
 */
#include "plimo/platform/core/Identifiers.h"

#include "plimo/platform/core/Text.h"

#include <cstddef>

namespace plimo {

bool SameText(std::string_view A, std::string_view B) noexcept {
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    return true;
}

} // namespace plimo
