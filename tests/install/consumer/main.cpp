// A program of someone else's that keeps one setting in its own folder's .ini file.
#include <plimo/platform/core/AppBase.h>
#include <plimo/store/Param.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer FOLDER\n");
        return 2;
    }
    try {
        plimo::TCustomApplication app;
        plimo::TParameter params(nullptr);
        params.SetDir(argv[1]);
        params.Open();
        const int runs = params.ReadInteger("Runs", 0);
        params.WriteInteger("Runs", runs + 1);
        params.Save();
        std::printf("%s %d\n", params.GetFullName().c_str(), runs + 1);
        return 0;
    } catch (const plimo::Exception& e) {
        std::fprintf(stderr, "consumer: %s\n", e.what());
        return 1;
    }
}
