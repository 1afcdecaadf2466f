// Prints the reason and what() of a stream error of the error number given, for tests that run
// it under another user's locale.
#include "plimo/platform/core/Exceptions.h"

#include <cstdio>
#include <cstdlib>

using namespace plimo;

// The C library's newlocale loses its copy of LOCPATH, which the tests set for a locale of their
// own: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

int main(int Argc, char** Argv) {
    if (Argc != 2)
        return 2;
    const EFCreateError error("cannot create", "/f.ini", std::atoi(Argv[1]));
    std::printf("reason:%s\nwhat:%s\n", error.Reason().c_str(), error.what());
    return 0;
}
