// PLIMO_API marks the declarations that the shared libraries export; everything else is built
// hidden, so the libraries' internals can change without breaking the programs linked to them.
// A static build marks nothing and is built hidden all through, so that a static copy linked
// into someone's shared library exports none of the libraries' names. LibraryKind.h, made by
// the build and installed beside this header, says which kind this is (PLIMO_SHARED); Windows
// builds are always static.
#pragma once

#include "plimo/platform/core/LibraryKind.h"

#if defined(PLIMO_SHARED) && (defined(__GNUC__) || defined(__clang__))
#define PLIMO_API __attribute__((visibility("default")))
#else
#define PLIMO_API
#endif
