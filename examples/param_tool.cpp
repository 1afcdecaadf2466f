// Lists, reads, writes and removes the entries of any parameter file from the command line:
//   param_tool FILE list | get NAME | set NAME VALUE | delete NAME
// Arguments and output are UTF-8; the file keeps its CP932.
#include <plimo/store/Param.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string action = argc > 2 ? argv[2] : "";
    const int needs = action == "list" ? 3 : action == "set" ? 5 : 4;
    if (argc != needs ||
        (action != "list" && action != "get" && action != "set" && action != "delete")) {
        std::fprintf(stderr, "usage: param_tool FILE list | get NAME | set NAME VALUE | "
                             "delete NAME\n");
        return 2;
    }
    try {
        plimo::TParameter params;
        params.SetFullName(plimo::Utf8ToAnsi(argv[1])); // "app.ini" is the current folder's
        params.Load();
        const auto name = argc > 3 ? plimo::Utf8ToAnsi(argv[3]) : std::string();
        if (action == "list") {
            for (const auto& each : params.Names())
                std::printf("%s\n", plimo::AnsiToUtf8(each).c_str());
        } else if (action == "get") {
            std::printf("%s\n", plimo::AnsiToUtf8(params.ReadText(name)).c_str());
        } else if (action == "set") {
            params.WriteText(name, plimo::Utf8ToAnsi(argv[4]));
            params.Save();
        } else if (params.DeleteEntry(name) > 0) {
            params.Save();
        } else {
            std::fprintf(stderr, "param_tool: %s has no entry\n", argv[3]);
            return 1;
        }
        return 0;
    } catch (const plimo::Exception& e) { // what() is UTF-8, Message() CP932
        std::fprintf(stderr, "param_tool: %s\n", e.what());
        return 1;
    }
}
