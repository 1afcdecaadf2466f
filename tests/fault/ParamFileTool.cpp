// Loads or saves a parameter file through TParameter and prints the outcome, so that the fault
// tests can run a load or a save as another user, under a file-size limit or with faults made by
// the kernel (Denials.h); and watches a folder as another user would.
//   ParamFileTool [--deny LIST] [--limit BYTES] load FILE [LINE...]   the lines come first
//   ParamFileTool [--deny LIST] [--limit BYTES] save FILE [--fill N TAG] [--repeat N] [LINE...]
//   ParamFileTool watch FOLDER NAME DECOY    opens every other name in FOLDER until stdin ends
// load and save print "ok" or "<class>: <message>", then "lines kept" or "lines changed";
// watch prints "seen S opened O decoy D": names seen, of them opened, and opens of DECOY.
#include "Denials.h"

#include "plimo/store/Param.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace plimo;

namespace {

std::string Text(const TParameter& P) {
    std::string text;
    for (int i = 0; i < P.GetCount(); ++i)
        text.append(P.Strings(i)).append("\r\n");
    return text;
}

bool StdinOpen() {
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0)
        return true;
    char c;
    return ::read(0, &c, 1) > 0;
}

int Watch(const char* Folder, const std::string& Name, const std::string& Decoy) {
    long seen = 0, opened = 0, decoy = 0;
    std::string folder = Folder;
    while (StdinOpen()) {
        DIR* dir = ::opendir(Folder);
        if (!dir)
            return 4;
        while (const dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            if (n == "." || n == ".." || n == Name || n == Decoy)
                continue;
            ++seen;
            int fd = ::open((folder + "/" + n).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            if (fd >= 0) {
                ++opened;
                ::close(fd);
            }
        }
        ::closedir(dir);
        int fd = ::open((folder + "/" + Decoy).c_str(), O_RDONLY);
        if (fd >= 0) {
            ++decoy;
            ::close(fd);
        }
    }
    std::printf("seen %ld opened %ld decoy %ld\n", seen, opened, decoy);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int at = 1;
    fault::TDenials denials;
    bool deny = false;
    long limit = -1;
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
        if (std::strcmp(argv[at], "--deny") == 0 && fault::ParseDenials(argv[at + 1], denials))
            deny = true;
        else if (std::strcmp(argv[at], "--limit") == 0)
            limit = std::strtol(argv[at + 1], nullptr, 10);
        else
            return 2;
    }
    if (argc - at < 2)
        return 2;
    const std::string action = argv[at++];
    if (action == "watch")
        return argc - at == 3 ? Watch(argv[at], argv[at + 1], argv[at + 2]) : 2;

    const std::string path = argv[at++];
    std::size_t slash = path.rfind('/');
    TParameter store(nullptr);
    store.SetDir(slash == std::string::npos ? "." : path.substr(0, slash));
    store.SetFileName(slash == std::string::npos ? path : path.substr(slash + 1));
    int repeat = 1;
    for (; at < argc; ++at) {
        if (std::strcmp(argv[at], "--fill") == 0 && at + 2 < argc) {
            int n = std::atoi(argv[at + 1]);
            for (int i = 0; i < n; ++i)
                store.Add("Key" + std::to_string(i) + "=" + argv[at + 2] + std::to_string(i));
            at += 2;
        } else if (std::strcmp(argv[at], "--repeat") == 0 && at + 1 < argc) {
            repeat = std::atoi(argv[++at]);
        } else {
            store.Add(argv[at]);
        }
    }

    if (limit >= 0) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 3;
    }
    if (deny && !fault::Deny(denials)) {
        std::printf("cannot deny: %s\n", std::strerror(errno));
        return 0;
    }
    const std::string before = Text(store);
    std::string outcome = "ok";
    try {
        if (action == "load")
            store.Load();
        else if (action == "save")
            for (int i = 0; i < repeat; ++i)
                store.Save();
        else
            return 2;
    } catch (const EFOpenError& e) {
        outcome = "EFOpenError: " + e.Message();
    } catch (const EFCreateError& e) {
        outcome = "EFCreateError: " + e.Message();
    } catch (const EWriteError& e) {
        outcome = "EWriteError: " + e.Message();
    } catch (const Exception& e) {
        outcome = "Exception: " + e.Message();
    }
    std::printf("%s\n%s\n", outcome.c_str(),
                Text(store) == before ? "lines kept" : "lines changed");
    return 0;
}
