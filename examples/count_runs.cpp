// Counts its own runs in count_runs.ini, beside its executable.
#include <plimo/platform/core/AppBase.h>
#include <plimo/platform/core/Console.h>
#include <plimo/store/Param.h>

#include <string>

using plimo::TConsoleStream;

int main() {
    try {
        plimo::TParameter params(nullptr);
        // The file's folder and name come from this program's.
        params.SetExeName(plimo::ExeFileName());
        params.Load(); // nothing yet on the first run
        const int runs = params.ReadInteger("Runs", 0) + 1;
        params.WriteInteger("Runs", runs);
        params.Save();
        // Paths are CP932; ConsoleWrite shows them right on a console of either system.
        plimo::ConsoleWrite(TConsoleStream::Output, "run " + std::to_string(runs) +
                                                        ", settings in " + params.GetFullName() +
                                                        "\n");
        return 0;
    } catch (const plimo::Exception& e) { // what() is UTF-8, in English; Message() CP932
        plimo::ConsoleWriteUtf8(TConsoleStream::Error,
                                std::string("count_runs: ") + e.what() + "\n");
        return 1;
    }
}
