// A program of someone else's that keeps one setting in its own folder's .ini file, and has its
// own FileExists, Format and Exception, which must not clash with the store's.
#include <plimo/platform/core/AppBase.h>
#include <plimo/store/Param.h>

#include <cstdio>
#include <exception>
#include <string>
#include <sys/stat.h>

bool FileExists(const std::string& Name) {
    struct stat info {};
    return ::stat(Name.c_str(), &info) == 0;
}

std::string Format(const char* Text, int Value) {
    return Text + std::to_string(Value);
}

class Exception : public std::exception {
public:
    const char* what() const noexcept override { return "the consumer's own"; }
};

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer FOLDER\n");
        return 2;
    }
    try {
        plimo::TCustomApplication app;
        plimo::TParameter params(nullptr);
        params.SetDir(argv[1]);
        params.Open();
        const int runs = params.ReadInteger("Runs", 0);
        params.WriteInteger("Runs", runs + 1);
        if (!FileExists(argv[1]) || plimo::FileExists(params.GetFullName()) != (runs > 0))
            throw Exception();
        params.Save();
        std::printf("%s\n", (params.GetFullName() + Format(" ", runs + 1)).c_str());
        return 0;
    } catch (const plimo::Exception& e) {
        std::fprintf(stderr, "consumer: %s\n", e.what());
        return 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "consumer: %s\n", e.what());
        return 1;
    }
}
