// A shared library of the consumer's that keeps a count with the store inside it.
#include <plimo/store/Param.h>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int host_count(const char* Folder) {
    try {
        plimo::TParameter params;
        params.SetDir(Folder);
        params.SetFileName("host.ini");
        params.Load();
        const int runs = params.ReadInteger("Runs", 0) + 1;
        params.WriteInteger("Runs", runs);
        params.Save();
        return runs;
    } catch (const plimo::Exception& e) {
        std::fprintf(stderr, "host: %s\n", e.what());
        return -1;
    }
}
