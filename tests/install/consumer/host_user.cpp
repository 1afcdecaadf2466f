// Runs the consumer's shared library: prints the count it keeps in FOLDER/host.ini.
#include <cstdio>

extern "C" int host_count(const char* Folder);

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    int runs = host_count(argv[1]);
    std::printf("host %d\n", runs);
    return runs > 0 ? 0 : 1;
}
