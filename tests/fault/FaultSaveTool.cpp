// Loads the parameter file PATH, writes Key=VALUE and saves, then prints the outcome: "saved",
// or the error's class, and whether the lines in memory stayed as they were. The fault tests
// run it as another user. Usage: fault_save_tool PATH VALUE
#include "plimo/store/Param.h"

#include <cstdio>
#include <string>

namespace {

std::string Lines(const TParameter& P) {
    std::string text;
    for (int i = 0; i < P.GetCount(); ++i)
        text.append(P.Strings(i)).append("\r\n");
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fault_save_tool PATH VALUE\n");
        return 2;
    }
    std::string path = argv[1];
    std::size_t slash = path.rfind('/');
    TParameter store(nullptr);
    store.SetDir(slash == std::string::npos ? "." : path.substr(0, slash));
    store.SetFileName(slash == std::string::npos ? path : path.substr(slash + 1));
    std::string before;
    try {
        store.Load();
        store.WriteText("Key", argv[2]);
        before = Lines(store);
        store.Save();
        std::printf("saved\n");
        return 0;
    } catch (const EFCreateError&) {
        std::printf("EFCreateError");
    } catch (const EWriteError&) {
        std::printf("EWriteError");
    } catch (const EFOpenError&) {
        std::printf("EFOpenError");
    } catch (const Exception& E) {
        std::printf("Exception %s", E.Message().c_str());
    }
    std::printf(Lines(store) == before ? ", lines kept\n" : ", lines changed\n");
    return 0;
}
