// What others do to the file while the store loads or saves it: two programs closing at once,
// things swapped in at the name while a save flushes, a FIFO or a link swapped back and forth
// by another user, and a path longer than the system takes at once.
#include "FaultFixture.h"

#include "plimo/platform/core/internal/SaveFile.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>

using namespace fault;

namespace {

std::vector<std::string> SplitLines(const std::string& Bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < Bytes.size();) {
        std::size_t end = Bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back("(no line end) " + Bytes.substr(at));
            break;
        }
        lines.push_back(Bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

const char* const WindowNames[] = {"Left", "Top",      "Width",    "Height",    "WindowState",
                                   "Text", "FontName", "FontSize", "FontStyle", "FontColor"};

// Two programs that close at once over one file, each reading it again and saving only over
// what it read: the file ends with the user's lines once each and one program's ten values,
// whole; neither fails.
TEST_F(FaultTest, TwoProgramsClosingAtOnceLoseNothingAndTearNothing) {
    constexpr int Trials = 200;
    fs::path file = Root / "App.ini";
    std::string base = "Header\r\n";
    for (int i = 0; i < 40; ++i)
        base += "User" + std::to_string(i) + "=own line " + std::to_string(i) + "\r\n";
    std::map<std::string, int> retried;
    for (int trial = 0; trial < Trials; ++trial) {
        WriteBytes(file, base);
        const std::string tags[2] = {"a" + std::to_string(trial), "b" + std::to_string(trial)};
        std::vector<std::unique_ptr<TChild>> closers;
        for (const std::string& tag : tags)
            closers.push_back(std::make_unique<TChild>(Tool({"close", file, tag})));
        // Both have read the file; then both close.
        for (auto& c : closers)
            ASSERT_EQ(c->ReadLine(), "ready") << "trial " << trial;
        for (auto& c : closers)
            c->Send("g");
        for (auto& c : closers) {
            std::string outcome = c->Finish();
            ASSERT_EQ(outcome.rfind("ok ", 0), 0u) << "trial " << trial << ": " << outcome;
            ++retried[outcome.substr(3)];
        }

        std::vector<std::string> lines = SplitLines(ReadBytes(file));
        ASSERT_EQ(lines.size(), 51u) << "trial " << trial << ":\n" << ReadBytes(file);
        std::vector<std::string> own = SplitLines(base);
        EXPECT_TRUE(std::equal(own.begin(), own.end(), lines.begin())) << "trial " << trial;
        const std::string tag = lines[41].substr(lines[41].find('=') + 1);
        EXPECT_TRUE(tag == tags[0] || tag == tags[1]) << "trial " << trial << ": " << lines[41];
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(lines[41 + static_cast<std::size_t>(i)],
                      std::string(WindowNames[i]) + "=" + tag)
                << "trial " << trial;
    }
    std::printf("%d pairs of closes: saves it took", Trials);
    for (const auto& [saves, n] : retried)
        std::printf(", %s: %d", saves.c_str(), n);
    std::printf("\n");
}

// The lines that every close that said it saved must have left in the file: its own entry,
// once. Outcomes and their own entries by the closer's tag.
void ExpectEverySavedClose(const fs::path& File, const std::map<std::string, std::string>& Outcomes,
                           const std::string& Context) {
    const std::vector<std::string> lines = SplitLines(ReadBytes(File));
    for (const auto& [tag, outcome] : Outcomes) {
        EXPECT_EQ(outcome.rfind("ok ", 0), 0u) << Context << tag << ": " << outcome;
        if (outcome.rfind("ok ", 0) != 0)
            continue;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Closed" + tag + "=" + tag), 1)
            << Context << tag << " said it saved, but the file holds:\n"
            << ReadBytes(File);
    }
}

// Three programs close at once, two of them stopped by the kernel before each of their renames
// (seccomp): one saves while both stand before their exchange, which then finds the winner's
// file; both put it back, their exchanges interleaved in the order that once left the winner's
// file under a temporary name, which the next save removed as a killed save's. Where the saves
// take turns, the second cannot get so far while
// the first stands: the steps that cannot come go by, and every close must have saved, its own
// entry in the file.
TEST_F(FaultTest, PutBacksInterleavedNeverUndoAClosesSave) {
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Header\r\nUser=own line\r\n");
    const std::string holds = "renameat2#1=hold,renameat2#2=hold,renameat2#3=hold";
    std::string probe = TChild(Tool({"--deny", holds, "load", Root / "none.ini"})).Finish();
    if (probe.rfind("cannot deny", 0) == 0)
        GTEST_SKIP() << "no seccomp filter here: " << probe;
    std::map<std::string, std::unique_ptr<TChild>> closers;
    for (const char* tag : {"A", "B", "C"}) {
        std::vector<std::string> args{"close", file, tag, std::string("Closed") + tag};
        if (std::string(tag) != "A") {
            args.insert(args.begin(), {"--deny", holds});
            args.push_back("--step");
        }
        closers[tag] = std::make_unique<TChild>(Tool(args));
    }
    for (auto& [tag, closer] : closers)
        ASSERT_EQ(closer->ReadLine(), "ready") << tag;
    // Each step lets a closer go on (its start, or the rename it stands before) and waits for
    // what it says next.
    struct TStep {
        const char* Closer;
        const char* Then;
    };
    const TStep steps[] = {
        {"B", "held renameat2 1"}, // B stands before its exchange
        {"C", "held renameat2 1"}, // so does C
        {"A", "ok 1"},             // A saves meanwhile
        {"B", "held renameat2 2"}, // B took A's file: it exchanges back...
        {"C", "held renameat2 2"}, // C took B's
        {"B", "held renameat2 3"}, // B's first exchange back brought C's file
        {"C", "held renameat2 3"}, // C's brought A's
        {"C", "again"},            // C's second: A's file holds the name, C's own B's temporary one
        {"B", "again"},            // B's second: C's file holds the name, A's B's temporary one
    };
    std::set<std::string> started;
    std::map<std::string, std::string> outcomes;
    int done = 0;
    for (const TStep& step : steps) {
        closers[step.Closer]->Send("g");
        started.insert(step.Closer);
        std::optional<std::string> said = closers[step.Closer]->ReadLineWithin(3000);
        if (!said)
            break; // it waits for another's turn
        if (said->rfind("ok ", 0) == 0)
            outcomes[step.Closer] = *said;
        EXPECT_EQ(*said, step.Then) << step.Closer;
        ++done;
    }
    // The rest go on unstopped.
    for (auto& [tag, closer] : closers) {
        if (!started.count(tag))
            closer->Send("g");
        closer->EndInput();
    }
    for (auto& [tag, closer] : closers) {
        std::string rest = closer->Finish();
        outcomes[tag] = rest.empty() ? outcomes[tag] : rest.substr(rest.rfind('\n') + 1);
    }
    std::printf("%d of %zu steps went as asked\n", done, std::size(steps));
    ExpectEverySavedClose(file, outcomes, "");
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

// Anyone who may read the folder can lock it and keep the saves from their turn: they wait a few
// seconds for it, then save without it, checked as ever, rather than fail for a lock held on
// purpose.
TEST_F(FaultTest, AFolderKeptLockedOnlyDelaysTheSave) {
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.WriteText("Key", "new");
    int folder = ::open(Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    EXPECT_TRUE(p.SaveIfUnchanged());
    EXPECT_EQ(ReadBytes(file), "Key=new\r\n");
    WriteBytes(file, "Key=theirs\r\n"); // another program's save, while the lock is still held
    p.WriteText("Key", "mine");
    EXPECT_FALSE(p.SaveIfUnchanged());
    EXPECT_EQ(ReadBytes(file), "Key=theirs\r\n");
    p.Save();
    EXPECT_EQ(ReadBytes(file), "Key=mine\r\n");
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
    ::close(folder);
}

// Many programs that close the same file at once, as at a log-off: each reads the file again
// and saves only over what it read, pausing a little longer after each miss, so that every one
// saves in its turn and none gives up. The file ends with the user's lines once each, one
// closer's ten values, whole, and every closer's own entry: the saves take turns at the name,
// so that none undoes another's.
class ClosingAtOnce : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClosingAtOnce, EveryCloseSavesAndNoneIsLost) {
    const int closers = GetParam();
    const int rounds = 300 / closers;
    fs::path file = Root / "App.ini";
    std::string base = "Header\r\n";
    for (int i = 0; i < 40; ++i)
        base += "User" + std::to_string(i) + "=own line " + std::to_string(i) + "\r\n";
    const std::vector<std::string> own = SplitLines(base);
    int mostSaves = 0, lost = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(file, base);
        std::vector<std::unique_ptr<TChild>> children;
        std::vector<std::string> tags;
        for (int i = 0; i < closers; ++i) {
            tags.push_back("c" + std::to_string(i) + "r" + std::to_string(round));
            children.push_back(std::make_unique<TChild>(
                Tool({"close", file, tags.back(), "Closer" + std::to_string(i)})));
        }
        for (auto& c : children)
            ASSERT_EQ(c->ReadLine(), "ready");
        for (auto& c : children)
            c->Send("g");
        for (auto& c : children) {
            std::string outcome = c->Finish();
            ASSERT_EQ(outcome.rfind("ok ", 0), 0u) << outcome;
            mostSaves = std::max(mostSaves, std::atoi(outcome.c_str() + 3));
        }

        std::vector<std::string> lines = SplitLines(ReadBytes(file));
        ASSERT_GE(lines.size(), own.size() + 10) << ReadBytes(file);
        EXPECT_TRUE(std::equal(own.begin(), own.end(), lines.begin()));
        std::map<std::string, std::string> values;
        for (std::size_t i = own.size(); i < lines.size(); ++i) {
            const std::size_t eq = lines[i].find('=');
            ASSERT_NE(eq, std::string::npos) << lines[i];
            EXPECT_TRUE(values.emplace(lines[i].substr(0, eq), lines[i].substr(eq + 1)).second)
                << "doubled: " << lines[i];
        }
        const std::string last = values["Left"];
        EXPECT_NE(std::find(tags.begin(), tags.end(), last), tags.end()) << last;
        for (const char* name : WindowNames)
            EXPECT_EQ(values[name], last) << name;
        int lostNow = 0;
        for (int i = 0; i < closers; ++i) {
            auto it = values.find("Closer" + std::to_string(i));
            if (it == values.end())
                ++lostNow;
            else
                EXPECT_EQ(it->second, tags[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(values.size() + static_cast<std::size_t>(lostNow),
                  10 + static_cast<std::size_t>(closers))
            << "lines that no closer wrote";
        lost += lostNow;
    }
    EXPECT_EQ(lost, 0) << "closes that said they saved, undone";
    std::printf("%d closers at once, %d rounds: at most %d tries each\n", closers, rounds,
                mostSaves);
}

INSTANTIATE_TEST_SUITE_P(Closers, ClosingAtOnce, ::testing::Values(2, 5, 10, 15),
                         [](const auto& Info) { return std::to_string(Info.param) + "AtOnce"; });

// A program that writes into the file through a shared mapping changes its bytes without moving
// its times once the page is dirty (the times moved at its first write): for the file system the
// change landed long ago. The same shows with a write whose times are set as it starts and
// whose bytes land later. Such a change, met by a close at the row's point of its save, is seen
// by the bytes (a file of up to 64 KiB): that save changes nothing, and the next saves over the
// changed file.
struct TKeptTimes {
    const char* Name;
    const char* Call; // the change comes before the Nth call of this kind
    int Nth;
    bool Exchanged; // the new file holds the name by then
};

class KeptTimes : public FaultTest, public ::testing::WithParamInterface<TKeptTimes> {};

TEST_P(KeptTimes, AChangeThatKeepsTheTimesIsSeenByTheBytes) {
    const TKeptTimes& c = GetParam();
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Header\r\nUser=own line 1\r\n");
    const std::string hold = std::string(c.Call) + "#" + std::to_string(c.Nth) + "=hold";
    std::string probe = TChild(Tool({"--deny", hold, "load", Root / "none.ini"})).Finish();
    if (probe.rfind("cannot deny", 0) == 0)
        GTEST_SKIP() << "no seccomp filter here: " << probe;
    const std::size_t size = fs::file_size(file);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* bytes = static_cast<char*>(mapped);
    const std::size_t digit = size - 3; // "1" of "own line 1"
    bytes[digit] = '2';                 // moves the times
    // Past every tick of the file system's clock, so that the times tell nothing of what follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The mapped file's times and which file the name holds.
    auto look = [&] {
        struct stat mine {
        }, named{};
        EXPECT_EQ(::fstat(fd, &mine), 0);
        EXPECT_EQ(::stat(file.c_str(), &named), 0);
        return std::tuple(mine.st_mtim.tv_sec, mine.st_mtim.tv_nsec, mine.st_ctim.tv_sec,
                          mine.st_ctim.tv_nsec, named.st_ino == mine.st_ino);
    };

    TChild closer(Tool({"--deny", hold, "close", file, "A"}));
    ASSERT_EQ(closer.ReadLine(), "ready");
    closer.Send("g");
    ASSERT_EQ(closer.ReadLine(), "held " + std::string(c.Call) + " " + std::to_string(c.Nth));
    const auto before = look();
    EXPECT_EQ(std::get<4>(before), !c.Exchanged); // the save stands where the row says
    bytes[digit] = '3';
    const bool timesKept = look() == before;
    closer.Send("g");
    const std::string outcome = closer.Finish();
    ::munmap(mapped, size);
    ::close(fd);
    if (!timesKept)
        std::printf("the page was written back meanwhile: the change moved the times\n");
    EXPECT_EQ(outcome, "ok 2");
    std::string expected = "Header\r\nUser=own line 3\r\n";
    for (const char* name : WindowNames)
        expected += std::string(name) + "=A\r\n";
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

const TKeptTimes KeptTimesRows[] = {
    {"WhileItsFileIsWritten", "fsync", 1, false},
    {"BeforeTheExchange", "renameat2", 1, false},
    {"BeforeTheFoldersFlush", "fsync", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Saves, KeptTimes, ::testing::ValuesIn(KeptTimesRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Other saves exchange the file with another one over and over while the store saves only over
// what it read: each save answers false, and none fails for meeting the others (the name taken
// again and again between a look and an open).
TEST_F(FaultTest, ASaveThatMeetsOtherSavesAnswersFalse) {
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=one\r\n");
    WriteBytes(Root / "other", "Key=two\r\n");
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.WriteText("Key", "mine");
    std::vector<std::unique_ptr<TChild>> flippers;
    for (int i = 0; i < 4; ++i) {
        flippers.push_back(std::make_unique<TChild>(Tool({"flip", Root, "App.ini", "other"})));
        ASSERT_EQ(flippers.back()->ReadLine(), "flipping");
    }
    int saved = 0;
    for (int i = 0; i < 100000; ++i) {
        try {
            saved += p.SaveIfUnchanged();
        } catch (const Exception& e) {
            ADD_FAILURE() << "try " << i << ": " << e.what();
            break;
        }
    }
    for (auto& f : flippers)
        EXPECT_NE(f->Finish(), "flipped 0");
    std::printf("%d of the saves went through\n", saved);
}

// Things put at the name between Open and Commit, while the new file is written and flushed:
// whatever the exchange takes goes back, and the save fails rather than lose or remove it.
struct TSwapIn {
    const char* Name;
    const char* Kind; // folder, fifo, link, file
};

const TSwapIn SwapIns[] = {
    {"AFolder", "folder"}, {"AFifo", "fifo"}, {"ALink", "link"}, {"AnotherFile", "file"}};

class SwappedIn : public FaultTest, public ::testing::WithParamInterface<TSwapIn> {};

TEST_P(SwappedIn, GoesBackAndTheSaveFails) {
    const std::string kind = GetParam().Kind;
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    TSaveFile save(Utf8ToAnsi(file.string()));
    save.Open();
    save.Write("Key=new\r\n");

    fs::path put = Root / "put";
    if (kind == "folder") {
        fs::create_directory(put);
        WriteBytes(put / "inside", "kept");
    } else if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(put.c_str(), 0600), 0);
    } else if (kind == "link") {
        fs::create_symlink("elsewhere", put);
    } else {
        WriteBytes(put, "Key=another program's\r\n");
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(put.c_str(), NobodyUid, NogroupGid), 0); // another user's
    }
    fs::rename(file, Root / "old");
    fs::rename(put, file);

    try {
        save.Commit();
        ADD_FAILURE() << "the save took the place of " << kind;
    } catch (const EFCreateError&) {
    }
    EXPECT_EQ(Names(Root), (std::vector<std::string>{"App.ini", "old"}));
    EXPECT_EQ(ReadBytes(Root / "old"), "Key=old\r\n");
    if (kind == "folder") {
        EXPECT_EQ(ReadBytes(file / "inside"), "kept");
    } else if (kind == "fifo") {
        EXPECT_TRUE(fs::is_fifo(file));
    } else if (kind == "link") {
        EXPECT_EQ(fs::read_symlink(file), "elsewhere");
    } else {
        EXPECT_EQ(ReadBytes(file), "Key=another program's\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, SwappedIn, ::testing::ValuesIn(SwapIns),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Another user swaps the name back and forth between what the row says while the store loads
// or saves: a load never hangs on a FIFO, a save never writes through a planted link.
struct TFlip {
    const char* Name;
    const char* Other; // fifo, or link (to root's own private file)
    const char* Action;
};

const TFlip Flips[] = {
    {"AFifoWhileLoading", "fifo", "load"},
    {"APlantedLinkWhileSaving", "link", "save"},
};

class Flipped : public FaultTest, public ::testing::WithParamInterface<TFlip> {};

TEST_P(Flipped, ByAnotherUserNeverHangsOrRedirects) {
    const TFlip& c = GetParam();
    if (std::string why = NobodyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    // A shared folder that nobody's group may write, as a project folder is.
    fs::path shared = Root / "shared", secret = Root / "private" / "App.ini";
    fs::create_directories(Root / "private");
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, NogroupGid), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    WriteBytes(secret, "Secret=1\r\n");
    ::chmod(secret.c_str(), 0600);
    fs::path file = shared / "App.ini", other = shared / "other";
    WriteBytes(file, "Key=planted\r\n");
    if (std::string(c.Other) == "fifo")
        ASSERT_EQ(::mkfifo(other.c_str(), 0666), 0);
    else
        fs::create_symlink(secret, other);
    for (const fs::path& p : {file, other})
        ASSERT_EQ(::lchown(p.c_str(), NobodyUid, NogroupGid), 0);

    TChild flipper(Tool({"flip", shared, "App.ini", "other"}, true, std::to_string(NogroupGid)));
    // On a busy machine the loads could be over before the flips begin.
    ASSERT_EQ(flipper.ReadLine(), "flipping");
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60); // a load that hangs ends the child, and the test fails
        TParameter p(nullptr);
        Bind(p, file);
        p.Add("Key=root's");
        for (int i = 0; i < 500; ++i) {
            try {
                if (std::string(c.Action) == "load")
                    p.Load();
                else
                    p.Save();
            } catch (const Exception&) {
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string flips = flipper.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "a load hung" : "failed");
    EXPECT_NE(flips, "flipped 0");
    EXPECT_EQ(ReadBytes(secret), "Secret=1\r\n");
    EXPECT_EQ(Names(Root / "private"), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Names, Flipped, ::testing::ValuesIn(Flips),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A path longer than the system takes at once: the load finds the file the save replaces.
TEST_F(FaultTest, BeyondPathMaxLoadsWhatSaveReplaces) {
    const std::string part(200, 'd');
    std::string path = Root;
    int folder = ::open(Root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(folder, part.c_str(), 0700), 0);
        int next = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        path += "/" + part;
    }
    ASSERT_GT(path.size(), std::size_t{PATH_MAX});
    int fd = ::openat(folder, "App.ini", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "A=1\r\nB=2\r\n", 10), 10);
    ::close(fd);

    TParameter p(nullptr);
    p.SetDir(path);
    p.SetFileName("App.ini");
    p.Load();
    EXPECT_EQ(LinesOf(p), (Lines{"A=1", "B=2"}));
    EXPECT_FALSE(p.FileChanged());
    p.WriteText("C", "3");
    EXPECT_TRUE(p.SaveIfUnchanged());
    p.Clear();
    p.Load();
    EXPECT_EQ(LinesOf(p), (Lines{"A=1", "B=2", "C=3"}));
    ::close(folder);
}

} // namespace
