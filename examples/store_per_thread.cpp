// Threads, each with a store of its own: safe without any lock, as separate stores always are.
// Each worker counts its runs in worker-N.ini in the folder given (default: the current one).
//   store_per_thread [FOLDER]
#include <plimo/platform/core/Console.h>
#include <plimo/store/Param.h>

#include <string>
#include <thread>
#include <vector>

using plimo::TConsoleStream;

int main(int argc, char** argv) {
    try {
        const std::vector<plimo::AnsiString> args = plimo::CommandLineArguments(argc, argv);
        const plimo::AnsiString folder = args.size() > 1 ? args[1] : ".";
        constexpr int workers = 4;
        std::vector<std::string> said(workers); // each thread writes its own element alone
        std::vector<std::thread> threads;
        for (int n = 0; n < workers; ++n) {
            threads.emplace_back([n, &folder, &said] {
                try {
                    plimo::TParameter params; // this thread's own: nobody else touches it
                    params.SetFullName(folder + "/worker-" + std::to_string(n) + ".ini");
                    params.Load();
                    const int runs = params.ReadInteger("Runs", 0) + 1;
                    params.WriteInteger("Runs", runs);
                    params.Save();
                    said[n] = "worker " + std::to_string(n) + ": run " + std::to_string(runs);
                } catch (const plimo::Exception& e) {
                    // Exceptions are plain values: copy what() out, never let one leave a thread.
                    said[n] = "worker " + std::to_string(n) + " failed: " + e.what();
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        bool ok = true;
        for (const std::string& line : said) {
            plimo::ConsoleWriteUtf8(TConsoleStream::Output, line + "\n");
            ok = ok && line.find("failed") == std::string::npos;
        }
        return ok ? 0 : 1;
    } catch (const plimo::Exception& e) {
        plimo::ConsoleWriteUtf8(TConsoleStream::Error,
                                std::string("store_per_thread: ") + e.what() + "\n");
        return 1;
    }
}
