// Saving under the worst timing: a process killed at random moments while it saves a million
// lines, and two processes saving over one file while a third loads it. The file is always one
// whole file, never a mix or a cut.
#include "Denials.h"
#include "FaultFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>

using namespace fault;

namespace {

std::size_t Hash(std::string_view Bytes) {
    return std::hash<std::string_view>{}(Bytes);
}

// What killed savers left beside the file.
std::vector<std::string> Leftovers(const fs::path& Folder, const std::string& Keep) {
    std::vector<std::string> names = Names(Folder);
    std::erase(names, Keep);
    return names;
}

// The store with its first and last values set to Tag: stores of two tags differ at both ends
// and in length, so a file cut short or mixed from both matches neither.
void Mark(TParameter& P, const std::string& Tag) {
    P.WriteText("First", Tag);
    P.WriteText("Last", Tag);
}

pid_t SaveInChild(TParameter& P, const std::string& Tag, const TDenials& Denials = {}) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        if ((Denials.TmpFile || Denials.ExchangeError) && !Deny(Denials))
            ::_exit(3);
        try {
            Mark(P, Tag);
            P.Save();
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
    }
    return child;
}

// A killed save leaves at most the one file that it had just named, whole (for want of unnamed
// files, the one it was writing), and the next save that gets that far removes it.
struct TKill {
    const char* Name;
    TDenials Denials;
    int Trials;
    bool LeftoversWhole;
};

TDenials NoUnnamedFiles() {
    TDenials d;
    d.TmpFile = true;
    return d;
}

const TKill Kills[] = {
    {"UnnamedNewFile", {}, 200, true},
    {"NamedNewFileWhereNoUnnamedOnes", NoUnnamedFiles(), 60, false},
};

class Killed : public FaultTest, public ::testing::WithParamInterface<TKill> {};

TEST_P(Killed, WhileSavingAMillionLinesLeavesOneWholeFile) {
    constexpr int Lines = 1000000;
    const int Trials = GetParam().Trials;
    const TDenials& denials = GetParam().Denials;
    fs::path file = Root / "App.ini";
    const std::string tags[2] = {"old", "newer value"};

    TParameter p(nullptr);
    Bind(p, file);
    p.Add("First=");
    Fill(p, Lines - 2, "v");
    p.Add("Last=");
    std::size_t hashes[2];
    for (int i = 0; i < 2; ++i) {
        Mark(p, tags[i]);
        hashes[i] = Hash(Text(p));
    }
    Mark(p, tags[0]);
    p.Save();
    ASSERT_EQ(Hash(ReadBytes(file)), hashes[0]);

    // How long a whole save takes in a child, from fork to exit.
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    for (int i = 0; i < 3; ++i) {
        int status = 0;
        ::waitpid(SaveInChild(p, tags[(i + 1) % 2], denials), &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) / 3;
    int current = Hash(ReadBytes(file)) == hashes[1] ? 1 : 0;

    std::mt19937_64 random(std::random_device{}());
    // Kills up to the measured time, more of them while either outcome has not come: on a busy
    // machine a save may take much longer or shorter than it took when it was measured, and
    // the longest delay follows it, longer while every kill comes first, shorter while none
    // does.
    long long longest = std::max<long long>(1, duration.count());
    int kept = 0, replaced = 0, finished = 0, leftovers = 0;
    std::set<std::string> named;
    int trial = 0;
    for (; trial < Trials || ((kept == 0 || replaced == 0) && trial < 20 * Trials); ++trial) {
        int next = 1 - current;
        pid_t child = SaveInChild(p, tags[next], denials);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, longest)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status))
            ++finished;

        std::size_t now = Hash(ReadBytes(file));
        ASSERT_TRUE(now == hashes[0] || now == hashes[1])
            << "trial " << trial << ": the file is neither the old nor the new one, "
            << fs::file_size(file) << " bytes";
        if (now == hashes[next]) {
            ++replaced;
            current = next;
            if (kept == 0)
                longest = std::max<long long>(1, longest * 2 / 3);
        } else {
            ++kept;
            if (replaced == 0)
                longest = std::min<long long>(longest * 3 / 2 + 1, 10'000'000);
        }
        std::vector<std::string> left = Leftovers(Root, "App.ini");
        ASSERT_LE(left.size(), 1u) << "trial " << trial << ": earlier leftovers were not removed";
        for (const std::string& name : left) {
            if (named.insert(name).second)
                ++leftovers;
            if (GetParam().LeftoversWhole) {
                std::size_t bytes = Hash(ReadBytes(Root / name));
                EXPECT_TRUE(bytes == hashes[0] || bytes == hashes[1])
                    << "trial " << trial << ": " << name << " holds a file cut short";
            }
        }
    }
    std::printf("%d trials, save %lld us: old kept %d, new in place %d (child done first %d), "
                "files named by killed savers %d\n",
                trial, static_cast<long long>(duration.count()), kept, replaced, finished,
                leftovers);
    EXPECT_GT(kept, 0) << "no kill came before the rename: the delays are too long";
    EXPECT_GT(replaced, 0);
    Mark(p, tags[1 - current]);
    p.Save();
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Saves, Killed, ::testing::ValuesIn(Kills),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// With no file yet, a killed first save leaves no file or the whole new one, never a stub, and
// nothing else: the unnamed new file takes the file's own name.
TEST_F(FaultTest, KilledWhileSavingTheFirstTimeLeavesNoFileOrAWholeOne) {
    constexpr int Trials = 100;
    fs::path file = Root / "App.ini";
    TParameter p(nullptr);
    Bind(p, file);
    p.Add("First=");
    Fill(p, 100000, "v");
    p.Add("Last=");
    Mark(p, "new");
    const std::string bytes = Text(p);

    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    int status = 0;
    ::waitpid(SaveInChild(p, "new"), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

    std::mt19937_64 random(std::random_device{}());
    std::uniform_int_distribution<long long> delay(0, duration.count());
    int none = 0, whole = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        fs::remove_all(file);
        pid_t child = SaveInChild(p, "new");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ASSERT_EQ(Leftovers(Root, "App.ini"), std::vector<std::string>{}) << "trial " << trial;
        if (!fs::exists(file)) {
            ++none;
            continue;
        }
        ASSERT_TRUE(ReadBytes(file) == bytes)
            << "trial " << trial << ": a file of " << fs::file_size(file) << " bytes";
        ++whole;
    }
    std::printf("%d first saves killed: no file %d, whole file %d\n", Trials, none, whole);
}

// Writer N saves its own store Saves times; returns how many saves failed.
pid_t Writer(const fs::path& File, const std::string& Text, int Saves) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        TParameter p(nullptr);
        Bind(p, File);
        p.Clear();
        int failed = 0;
        std::string lines = Text;
        std::size_t at = 0;
        while (at < lines.size()) {
            std::size_t end = lines.find("\r\n", at);
            p.Add(lines.substr(at, end - at));
            at = end + 2;
        }
        for (int i = 0; i < Saves; ++i) {
            try {
                p.Save();
            } catch (...) {
                ++failed;
            }
        }
        ::_exit(failed > 255 ? 255 : failed);
    }
    return child;
}

TEST_F(FaultTest, TwoSaversAndALoaderSeeOnlyWholeFiles) {
    constexpr int Saves = 1000;
    fs::path file = Root / "App.ini";
    TParameter a(nullptr), b(nullptr);
    Fill(a, 300, "first writer ");
    Fill(b, 200, "second writer, longer values ");
    const std::string texts[2] = {Text(a), Text(b)};
    WriteBytes(file, texts[0]);

    pid_t writers[2] = {Writer(file, texts[0], Saves), Writer(file, texts[1], Saves)};
    TParameter reader(nullptr);
    Bind(reader, file);
    int loads = 0, seen[2] = {0, 0}, running = 2;
    int failures[2] = {-1, -1};
    while (running > 0) {
        reader.Clear();
        reader.Load();
        std::string text = Text(reader);
        ASSERT_TRUE(text == texts[0] || text == texts[1])
            << "load " << loads << " saw " << text.size() << " bytes, " << reader.GetCount()
            << " lines, of neither writer";
        ++seen[text == texts[0] ? 0 : 1];
        ++loads;
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            if (failures[i] < 0 && ::waitpid(writers[i], &status, WNOHANG) == writers[i]) {
                failures[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
                --running;
            }
        }
    }
    std::printf("%d loads: first writer's file %d, second's %d\n", loads, seen[0], seen[1]);
    EXPECT_EQ(failures[0], 0) << "saves of the first writer failed";
    EXPECT_EQ(failures[1], 0) << "saves of the second writer failed";
    std::string last = ReadBytes(file);
    EXPECT_TRUE(last == texts[0] || last == texts[1]);
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

} // namespace
