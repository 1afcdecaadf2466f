// PLIMO_API marks the declarations that the shared libraries export. Everything else is built
// hidden, so the libraries' internals can change without breaking the programs linked to them.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define PLIMO_API __attribute__((visibility("default")))
#else
#define PLIMO_API
#endif
