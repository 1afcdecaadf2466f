// Loads or saves a parameter file through TParameter and prints the outcome, so that the fault
// tests can run a load or a save as another user, under a file-size limit or with faults made by
// the kernel (Denials.h); and watches a folder as another user would.
//   ParamFileTool [--deny LIST] [--limit BYTES] load FILE [LINE...]   the lines come first
//   ParamFileTool [--deny LIST] [--limit BYTES] save FILE [--fill N TAG] [--repeat N] [--fresh]
//                 [LINE...]                 --fresh: FILE is removed before each save
//   ParamFileTool watch FOLDER NAME DECOY    opens every other name in FOLDER until stdin ends
//   ParamFileTool rival KIND FILE DELAY LINE  once a byte comes on stdin, waits DELAY
//                                   microseconds and saves LINE into FILE as another program
//                                   would: KIND rename (read, add, write beside, rename over),
//                                   inplace (read, add, truncate and write) or append
//   ParamFileTool flip FOLDER NAME OTHER  exchanges NAME and OTHER in FOLDER over and over
//                                   until stdin ends, as someone who may write the folder
//   ParamFileTool rivals KIND FILE SECONDS PAUSE  saves KIND<i>=x lines as rival does, one
//                                   after another, with up to PAUSE microseconds between, for
//                                   SECONDS; prints how many, then those whose file a save
//                                   replaced between their open and their write
//   ParamFileTool close FILE TAG [OWN] [--step]  what a window's close does
//                                   (TParameter::SaveMerged): reads FILE again if it changed,
//                                   writes ten values made of TAG (and OWN=TAG, an entry of its
//                                   own), saves only over what it read; --step: says "again"
//                                   before each try after the first and waits for a byte
// load and save print "ok" or "<class>: <message>", then "lines kept" or "lines changed";
// watch prints "seen S opened O early E decoy D": names seen, files opened that held bytes by
// the end, those of them opened before they were whole, and opens of DECOY; flip prints
// "flipping" once it has begun and "flipped N" at the end; rival prints "ready" when it waits and
// "done" when it has saved, "done, overtaken" when a save took the name while it had the file
// open to write in place (what it wrote may have gone into the file replaced); close prints its
// outcome and the number of saves it took.
#include "Denials.h"

#include "plimo/store/Param.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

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

std::string ReadAll(const std::string& Path) {
    std::string bytes;
    int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

bool WriteAll(int Fd, const std::string& Bytes) {
    return ::write(Fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
}

// Whether the file open at Fd is no longer the one at Path: a save took the name while it was
// open, and what was written into it may be lost.
bool Overtaken(int Fd, const std::string& Path) {
    struct stat open {
    }, named{};
    return ::fstat(Fd, &open) != 0 || ::stat(Path.c_str(), &named) != 0 ||
           open.st_dev != named.st_dev || open.st_ino != named.st_ino;
}

// Saves Line into File as KIND; Overtook becomes whether a save took the name while the file
// was open for writing in place.
bool SaveAsRival(const std::string& Kind, const std::string& File, const std::string& Line,
                 bool& Overtook) {
    bool ok = false;
    Overtook = false;
    if (Kind == "append") {
        std::string bytes = Line + "\r\n";
        int fd = ::open(File.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ok = fd >= 0 && WriteAll(fd, bytes);
        Overtook = fd >= 0 && Overtaken(fd, File);
        ok = fd >= 0 && ::close(fd) == 0 && ok;
    } else {
        std::string bytes = ReadAll(File) + Line + "\r\n";
        if (Kind == "inplace") {
            int fd = ::open(File.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ok = fd >= 0 && WriteAll(fd, bytes);
            Overtook = fd >= 0 && Overtaken(fd, File);
            ok = fd >= 0 && ::close(fd) == 0 && ok;
        } else if (Kind == "rename") {
            std::string beside = File + ".rival~";
            int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ok = fd >= 0 && WriteAll(fd, bytes);
            ok = fd >= 0 && ::close(fd) == 0 && ok && ::rename(beside.c_str(), File.c_str()) == 0;
        }
    }
    return ok;
}

int Rival(const std::string& Kind, const std::string& File, long Delay, const std::string& Line) {
    std::printf("ready\n");
    std::fflush(stdout);
    char go;
    if (::read(0, &go, 1) != 1)
        return 4;
    if (Delay > 0)
        ::usleep(static_cast<useconds_t>(Delay));
    bool overtaken;
    bool ok = SaveAsRival(Kind, File, Line, overtaken);
    std::printf(!ok ? "failed\n" : overtaken ? "done, overtaken\n" : "done\n");
    return ok ? 0 : 5;
}

int Rivals(const std::string& Kind, const std::string& File, long Seconds, long Pause) {
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<long> pause(0, Pause);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    long saved = 0;
    std::vector<long> slow;
    while (std::chrono::steady_clock::now() < until) {
        bool overtaken;
        if (!SaveAsRival(Kind, File, Kind + std::to_string(saved) + "=x", overtaken)) {
            std::printf("failed after %ld\n", saved);
            return 5;
        }
        // A save took the name between its open and its write: the write went into the file
        // replaced, which is the limit of what a save can see.
        if (overtaken)
            slow.push_back(saved);
        ++saved;
        ::usleep(static_cast<useconds_t>(pause(random)));
    }
    std::printf("%ld\n", saved);
    for (long i : slow)
        std::printf("%s%ld=x\n", Kind.c_str(), i);
    return 0;
}

int Flip(const std::string& Folder, const std::string& Name, const std::string& Other) {
    int folder = ::open(Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 4;
    long flips = 0;
    for (bool first = true; first || StdinOpen(); first = false) {
        for (int i = 0; i < 100; ++i)
            flips += ::renameat2(folder, Name.c_str(), folder, Other.c_str(), RENAME_EXCHANGE) == 0;
        if (first) { // the caller starts what the flips must meet only now
            std::printf("flipping\n");
            std::fflush(stdout);
        }
    }
    std::printf("flipped %ld\n", flips);
    return 0;
}

// The window's ten entries, as a close writes them, with values made of Tag.
void WriteWindowValues(TParameter& P, const std::string& Tag) {
    for (const char* name : {"Left", "Top", "Width", "Height", "WindowState", "Text", "FontName",
                             "FontSize", "FontStyle", "FontColor"})
        P.WriteText(name, Tag);
}

int Close(TParameter& P, const std::string& Tag, const std::string& Own, bool Step) {
    try {
        P.Load();
        std::printf("ready\n");
        std::fflush(stdout);
        char go;
        if (::read(0, &go, 1) != 1)
            return 4;
        int saves = 0;
        P.SaveMerged([&](TParameter& Lines) {
            if (++saves > 1 && Step) {
                std::printf("again\n");
                std::fflush(stdout);
                (void)!::read(0, &go, 1); // the end of the input lets it go on as well
            }
            WriteWindowValues(Lines, Tag);
            if (!Own.empty())
                Lines.WriteText(Own, Tag);
        });
        std::printf("ok %d\n", saves);
        return 0;
    } catch (const EFBusyError& e) {
        std::printf("EFBusyError: %s\n", e.what());
    } catch (const Exception& e) {
        std::printf("%s\n", e.what());
    }
    return 0;
}

} // namespace

int Run(int argc, char** argv) {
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
    if (action == "flip")
        return argc - at == 3 ? Flip(argv[at], argv[at + 1], argv[at + 2]) : 2;
    if (action == "rivals")
        return argc - at == 4 ? Rivals(argv[at], argv[at + 1], std::atol(argv[at + 2]),
                                       std::atol(argv[at + 3]))
                              : 2;
    if (action == "rival")
        return argc - at == 4 ? Rival(argv[at], argv[at + 1], std::atol(argv[at + 2]), argv[at + 3])
                              : 2;

    const std::string path = argv[at++];
    std::size_t slash = path.rfind('/');
    TParameter store(nullptr);
    store.SetDir(slash == std::string::npos ? "." : path.substr(0, slash));
    store.SetFileName(slash == std::string::npos ? path : path.substr(slash + 1));
    // The code page's conversion is the C library's, loaded from the system's disk at its first
    // use: load it before the faults, which play a file system of the store's files alone.
    (void)AnsiToUtf8("x");
    (void)Utf8ToAnsi("x");
    if (action == "close") {
        if (argc - at < 1)
            return 2;
        const std::string tag = argv[at++];
        std::string own;
        bool step = false;
        for (; at < argc; ++at) {
            if (std::strcmp(argv[at], "--step") == 0)
                step = true;
            else
                own = argv[at];
        }
        if (deny && !fault::Deny(denials)) {
            std::printf("cannot deny: %s\n", std::strerror(errno));
            return 0;
        }
        return Close(store, tag, own, step);
    }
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

int main(int argc, char** argv) {
    return fault::LeaveSupervised(Run(argc, argv));
}
