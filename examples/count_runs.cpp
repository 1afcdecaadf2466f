// Counts its own runs in count_runs.ini, beside its executable.
#include <plimo/platform/core/AppBase.h>
#include <plimo/store/Param.h>

#include <cstdio>

int main() {
    try {
        plimo::TParameter params(nullptr);
        // The file's folder and name come from this program's.
        params.SetExeName(plimo::ExeFileName());
        params.Load(); // nothing yet on the first run
        const int runs = params.ReadInteger("Runs", 0) + 1;
        params.WriteInteger("Runs", runs);
        params.Save();
        const auto where = plimo::AnsiToUtf8(params.GetFullName());
        std::printf("run %d, settings in %s\n", runs, where.c_str());
        return 0;
    } catch (const plimo::Exception& e) { // what() is UTF-8, Message() CP932
        std::fprintf(stderr, "count_runs: %s\n", e.what());
        return 1;
    }
}
