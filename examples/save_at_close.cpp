// Saves its value at exit beside other programs that save the same file meanwhile (other copies
// of itself, an editor), as a window's close does. Save alone would write back the lines read at
// the start and lose what the others saved since; SaveMerged reads the file again where it
// changed, writes this program's values into what it read, and saves only over that.
//   save_at_close FILE NAME VALUE
#include <plimo/platform/core/Console.h>
#include <plimo/store/Param.h>

#include <string>

using plimo::TConsoleStream;

int main(int argc, char** argv) {
    try {
        const std::vector<plimo::AnsiString> args = plimo::CommandLineArguments(argc, argv);
        if (args.size() != 4) {
            plimo::ConsoleWrite(TConsoleStream::Error, "usage: save_at_close FILE NAME VALUE\n");
            return 2;
        }
        plimo::TParameter params;
        params.SetFullName(args[1]);
        params.Load(); // the settings as the program starts

        // ... the program runs; others may save the file meanwhile ...

        // May run more than once, over the lines read again: set values, never add lines.
        params.SaveMerged([&](plimo::TParameter& lines) { lines.WriteText(args[2], args[3]); });
        plimo::ConsoleWrite(TConsoleStream::Output, "saved " + args[2] + "\n");
        return 0;
    } catch (const plimo::EFBusyError& e) { // the others never let go: nothing was saved
        plimo::ConsoleWriteUtf8(TConsoleStream::Error,
                                std::string("save_at_close: ") + e.what() + "\n");
        return 3;
    } catch (const plimo::Exception& e) {
        plimo::ConsoleWriteUtf8(TConsoleStream::Error,
                                std::string("save_at_close: ") + e.what() + "\n");
        return 1;
    }
}
