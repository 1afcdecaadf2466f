// PLIMO_API marks the declarations that the shared libraries export. Everything else is built
// hidden, so the libraries' internals can change without breaking the programs linked to them.
// Windows builds are static libraries: there is nothing to export or import.
#pragma once

#if defined(_WIN32)
#define PLIMO_API
#elif defined(__GNUC__) || defined(__clang__)
#define PLIMO_API __attribute__((visibility("default")))
#else
#define PLIMO_API
#endif
