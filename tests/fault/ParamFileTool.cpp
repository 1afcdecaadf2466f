// Loads or saves a parameter file through TParameter and prints the outcome, so that the fault
// tests can run a load or a save as another user, under a file-size limit or with faults made by
// the kernel (Denials.h); and watches a folder as another user would.
//   ParamFileTool [--deny LIST] [--limit BYTES] load FILE [LINE...]   the lines come first
//   ParamFileTool [--deny LIST] [--limit BYTES] save FILE [--fill N TAG] [--repeat N] [--fresh]
//                 [LINE...]                 --fresh: FILE is removed before each save
//   ParamFileTool watch FOLDER NAME DECOY    opens every other name in FOLDER until stdin ends
// load and save print "ok" or "<class>: <message>", then "lines kept" or "lines changed";
// watch prints "seen S opened O early E decoy D": names seen, files opened that held bytes by
// the end, those of them opened before they were whole, and opens of DECOY.
#include "Denials.h"

#include "plimo/store/Param.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// Each name opened is held until the end: a file that holds bytes by then was open to the
// watcher (an empty one, as a save's probe of the mode a new file gets, tells nothing), and one
// that grew since was open to it while it was being written.
int Watch(const char* Folder, const std::string& Name, const std::string& Decoy) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    long seen = 0, opened = 0, early = 0, decoy = 0;
    std::map<std::string, std::pair<int, off_t>> held; // descriptor, size when opened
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
            if (held.count(n))
                continue;
            int fd = ::open((folder + "/" + n).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
            struct stat info {};
            if (fd >= 0)
                held[n] = {fd, ::fstat(fd, &info) == 0 ? info.st_size : -1};
            else if (errno == EMFILE || errno == ENFILE)
                ++opened; // opened, had there been room
        }
        ::closedir(dir);
        int fd = ::open((folder + "/" + Decoy).c_str(), O_RDONLY);
        if (fd >= 0) {
            ++decoy;
            ::close(fd);
        }
    }
    for (const auto& [name, file] : held) {
        struct stat info {};
        bool known = ::fstat(file.first, &info) == 0;
        opened += !known || info.st_size > 0;
        early += !known || info.st_size != file.second;
        ::close(file.first);
    }
    std::printf("seen %ld opened %ld early %ld decoy %ld\n", seen, opened, early, decoy);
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
    bool fresh = false;
    for (; at < argc; ++at) {
        if (std::strcmp(argv[at], "--fill") == 0 && at + 2 < argc) {
            int n = std::atoi(argv[at + 1]);
            for (int i = 0; i < n; ++i)
                store.Add("Key" + std::to_string(i) + "=" + argv[at + 2] + std::to_string(i));
            at += 2;
        } else if (std::strcmp(argv[at], "--repeat") == 0 && at + 1 < argc) {
            repeat = std::atoi(argv[++at]);
        } else if (std::strcmp(argv[at], "--fresh") == 0) {
            fresh = true;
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
            for (int i = 0; i < repeat; ++i) {
                if (fresh)
                    ::unlink(path.c_str());
                store.Save();
            }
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
