// Lists, reads, writes and removes the entries of any parameter file from the command line:
//   param_tool FILE list | get NAME | set NAME VALUE | delete NAME
// The arguments come in CP932 on both systems (CommandLineArguments), as the store takes them,
// and what it prints goes out through ConsoleWrite; the file keeps its CP932.
#include <plimo/platform/core/Console.h>
#include <plimo/store/Param.h>

#include <string>

using plimo::ConsoleWrite;
using plimo::TConsoleStream;

int main(int argc, char** argv) {
    try {
        const std::vector<plimo::AnsiString> args = plimo::CommandLineArguments(argc, argv);
        const std::string action = args.size() > 2 ? args[2] : "";
        const std::size_t needs = action == "list" ? 3 : action == "set" ? 5 : 4;
        if (args.size() != needs ||
            (action != "list" && action != "get" && action != "set" && action != "delete")) {
            ConsoleWrite(TConsoleStream::Error,
                         "usage: param_tool FILE list | get NAME | set NAME VALUE | delete NAME\n");
            return 2;
        }
        plimo::TParameter params;
        params.SetFullName(args[1]); // "app.ini" is the current folder's
        params.Load();
        const plimo::AnsiString name = args.size() > 3 ? args[3] : "";
        if (action == "list") {
            for (const auto& each : params.Names())
                ConsoleWrite(TConsoleStream::Output, each + "\n");
        } else if (action == "get") {
            ConsoleWrite(TConsoleStream::Output, params.ReadText(name) + "\n");
        } else if (action == "set") {
            params.WriteText(name, args[4]);
            params.Save();
        } else if (params.DeleteEntry(name) > 0) {
            params.Save();
        } else {
            ConsoleWrite(TConsoleStream::Error, "param_tool: " + name + " has no entry\n");
            return 1;
        }
        return 0;
    } catch (const plimo::Exception& e) { // what() is UTF-8, in English; Message() CP932
        plimo::ConsoleWriteUtf8(TConsoleStream::Error,
                                std::string("param_tool: ") + e.what() + "\n");
        return 1;
    }
}
