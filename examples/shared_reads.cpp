// One store read by many threads at once: loaded before the threads start, then only read
// (ReadText, ReadInteger, TryReadText, Names, HasEntry are const and may run together). A write,
// Load or Save must wait until no other thread uses the store: here, after the join.
//   shared_reads FILE
#include <plimo/platform/core/Console.h>
#include <plimo/store/Param.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using plimo::TConsoleStream;

int main(int argc, char** argv) {
    try {
        const std::vector<plimo::AnsiString> args = plimo::CommandLineArguments(argc, argv);
        if (args.size() != 2) {
            plimo::ConsoleWrite(TConsoleStream::Error, "usage: shared_reads FILE\n");
            return 2;
        }
        plimo::TParameter params;
        params.SetFullName(args[1]);
        params.Load();
        if (!params.HasEntry("Size")) { // the first run: values to read
            params.WriteInteger("Size", 42);
            params.WriteText("Title", "shared");
        }

        // Only const calls from here until the join.
        const plimo::TParameter& shared = params;
        std::atomic<long> total{0};
        std::vector<std::thread> readers;
        for (int n = 0; n < 8; ++n) {
            readers.emplace_back([&shared, &total] {
                plimo::AnsiString title; // each reader's own buffer
                for (int i = 0; i < 10000; ++i)
                    if (shared.TryReadText("Title", title))
                        total += shared.ReadInteger("Size", 0);
            });
        }
        for (std::thread& t : readers)
            t.join();

        // The readers are done: the store may change again.
        params.WriteInteger("Reads", static_cast<std::int32_t>(total / 42));
        params.Save();
        plimo::ConsoleWrite(TConsoleStream::Output,
                            "8 readers read " + std::to_string(total / 42) + " times\n");
        return 0;
    } catch (const plimo::Exception& e) {
        plimo::ConsoleWriteUtf8(TConsoleStream::Error,
                                std::string("shared_reads: ") + e.what() + "\n");
        return 1;
    }
}
