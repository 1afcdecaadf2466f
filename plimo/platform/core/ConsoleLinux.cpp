// The command line and the console on Linux: UTF-8 both.
#include "plimo/platform/core/Console.h"

#include "plimo/platform/core/Exceptions.h"

#include <cstdio>
#include <string>

namespace plimo {

std::vector<AnsiString> CommandLineArguments(int Argc, const char* const* Argv) {
    std::vector<AnsiString> arguments;
    for (int i = 0; i < Argc && Argv[i]; ++i) {
        try {
            arguments.push_back(Utf8ToAnsi(Argv[i]));
        } catch (const EConvertError& e) {
            throw EConvertError(e.Message(),
                                TWhat{"Argument " + std::to_string(i) + ": " + e.what()});
        }
    }
    return arguments;
}

bool ConsoleWriteUtf8(TConsoleStream Stream, std::string_view Utf8) {
    std::FILE* to = Stream == TConsoleStream::Output ? stdout : stderr;
    return std::fwrite(Utf8.data(), 1, Utf8.size(), to) == Utf8.size() && std::fflush(to) == 0;
}

bool ConsoleWrite(TConsoleStream Stream, std::string_view Text) {
    return ConsoleWriteUtf8(Stream, AnsiToUtf8Shown(Text));
}

} // namespace plimo
