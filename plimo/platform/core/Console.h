// The command line and the console, the same way on both systems: arguments in CP932, as the
// store takes names, values and paths, and text written to the console so that it reads right
// there. Windows hands a program its arguments in the ANSI code page, which loses what that
// cannot hold: these come from the wide command line, and go to a console through its wide
// calls. On Linux arguments and the terminal are UTF-8.
#pragma once

#include "plimo/platform/core/Text.h"

#include <string_view>
#include <vector>

namespace plimo {

// The program's arguments in CP932, the program's own name first: main's Argc and Argv on
// Linux (UTF-8), the process's wide command line on Windows (Argc and Argv unused). Raises
// EConvertError, naming the argument, for one that CP932 cannot hold.
PLIMO_API std::vector<AnsiString> CommandLineArguments(int Argc, const char* const* Argv);

enum class TConsoleStream { Output, Error };

// Writes Text, in CP932, to standard output or standard error: as UTF-8 on Linux; on Windows
// through the console's wide calls when the stream is a console, else as the bytes they are.
// False when the stream could not take it all.
PLIMO_API bool ConsoleWrite(TConsoleStream Stream, std::string_view Text);
// The same for a text in UTF-8, such as an exception's what(); on Windows a stream that is no
// console takes it in CP932, "?" for a character that CP932 cannot hold.
PLIMO_API bool ConsoleWriteUtf8(TConsoleStream Stream, std::string_view Utf8);

} // namespace plimo
