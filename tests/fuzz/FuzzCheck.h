// What the fuzz targets share: a check that stops the run with a message libFuzzer keeps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Aborts, so that libFuzzer saves the input, when Condition does not hold.
#define FUZZ_CHECK(Condition, What)                                                                \
    do {                                                                                           \
        if (!(Condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #Condition, \
                         What);                                                                    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// A byte string shown with its unprintable bytes escaped, for failure messages.
inline void Dump(const char* Label, std::string_view S) {
    std::fprintf(stderr, "%s (%zu bytes): \"", Label, S.size());
    for (unsigned char c : S) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            std::fputc(c, stderr);
        else
            std::fprintf(stderr, "\\x%02X", c);
    }
    std::fprintf(stderr, "\"\n");
}

} // namespace fuzz
