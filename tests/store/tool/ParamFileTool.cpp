// Loads or saves a parameter file through TParameter and prints the outcome, so that tests can
// run a load or save as another user or under a file-size limit.
//   ParamFileTool load <dir> <file> [line...]           lines are added before the load
//   ParamFileTool save <dir> <file> <limit> [line...]   limit: RLIMIT_FSIZE in bytes, 0 for none
// Prints "ok" or "<class>: <message>", then every line in memory, one per output line.
#include "plimo/store/Param.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const std::string action = argv[1];
    TParameter parameter(nullptr);
    parameter.SetDir(argv[2]);
    parameter.SetFileName(argv[3]);
    int first = action == "save" ? 5 : 4;
    if (first > argc)
        return 2;
    for (int i = first; i < argc; ++i)
        parameter.Add(argv[i]);
    if (action == "save") {
        if (long limit = std::strtol(argv[4], nullptr, 10); limit > 0) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
            rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                return 3;
        }
    }
    std::string outcome = "ok";
    try {
        if (action == "load")
            parameter.Load();
        else if (action == "save")
            parameter.Save();
        else
            return 2;
    } catch (const EFOpenError& e) {
        outcome = "EFOpenError: " + e.Message();
    } catch (const EFCreateError& e) {
        outcome = "EFCreateError: " + e.Message();
    } catch (const EWriteError& e) {
        outcome = "EWriteError: " + e.Message();
    } catch (const Exception& e) {
        outcome = "Exception: " + e.Message();
    }
    std::printf("%s\n", outcome.c_str());
    for (int i = 0; i < parameter.GetCount(); ++i)
        std::printf("%.*s\n", static_cast<int>(parameter.Strings(i).size()),
                    parameter.Strings(i).data());
    return 0;
}
