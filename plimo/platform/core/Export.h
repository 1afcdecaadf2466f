// PLIMO_API marks the declarations that the shared libraries export; everything else is built
// hidden, so the libraries' internals can change without breaking the programs linked to them.
// A static build, and the static copy that a shared build makes beside its shared libraries
// (PLIMO_BUILDING_STATIC), marks nothing and is built hidden all through, so that a static copy
// linked into someone's shared library exports none of the libraries' names. LibraryKind.h,
// made by the build and installed beside this header, says which kind this is (PLIMO_SHARED);
// Windows builds are always static.
#pragma once

// The headers use C++20 throughout: one clear error for an older standard, and nothing after it.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "Plimo's headers need C++20: compile with -std=c++20 (Plimo::param asks for it in CMake)"
#include <plimo-needs-cxx20> // stops the compiler here: the rest would only add errors
#endif

#include "plimo/platform/core/LibraryKind.h"

#if defined(PLIMO_SHARED) && !defined(PLIMO_BUILDING_STATIC) &&                                    \
    (defined(__GNUC__) || defined(__clang__))
#define PLIMO_API __attribute__((visibility("default")))
#else
#define PLIMO_API
#endif
