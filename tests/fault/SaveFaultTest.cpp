// Saves that fail part-way, on real files: each leaves the parameter file byte for byte as it
// was, no temporary file beside it and the lines in memory as they were; a save that succeeds
// leaves exactly the new bytes.
#include "FaultFixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace fault;

namespace {

enum class TOutcome { Saved, WriteError, CreateError, OtherError, LinesChanged, Crashed };

const char* Describe(TOutcome O) {
    switch (O) {
    case TOutcome::Saved:
        return "saved";
    case TOutcome::WriteError:
        return "EWriteError";
    case TOutcome::CreateError:
        return "EFCreateError";
    case TOutcome::OtherError:
        return "another error";
    case TOutcome::LinesChanged:
        return "lines changed";
    case TOutcome::Crashed:
        return "crashed";
    }
    return "?";
}

// Saves P and reports what happened; a failure that changed the lines in memory says so.
TOutcome SaveReporting(TParameter& P) {
    std::string before = Text(P);
    TOutcome outcome = TOutcome::Saved;
    try {
        P.Save();
    } catch (const EWriteError&) {
        outcome = TOutcome::WriteError;
    } catch (const EFCreateError&) {
        outcome = TOutcome::CreateError;
    } catch (...) {
        outcome = TOutcome::OtherError;
    }
    return Text(P) == before ? outcome : TOutcome::LinesChanged;
}

// The same in a child under a file-size limit, with SIGXFSZ ignored so that the write comes back
// short instead of the signal killing the process.
TOutcome SaveUnderFileSizeLimit(TParameter& P, rlim_t Limit) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{Limit, Limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(SaveReporting(P)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > static_cast<int>(TOutcome::Crashed))
        return TOutcome::Crashed;
    return static_cast<TOutcome>(WEXITSTATUS(status));
}

struct TShortWrite {
    const char* Name;
    int OldLines;
    int NewLines;
    long long LimitFromNewSize; // the limit: new size plus this, or (when Absolute) this
    bool Absolute;
    TOutcome Expected;
};

// New lines are "Key<i>=new<i>": 12 to 20 bytes each, so 200000 of them pass 1 MiB.
const TShortWrite ShortWrites[] = {
    {"NothingFits", 10, 1000, 0, true, TOutcome::WriteError},
    {"CutInTheFirstLine", 10, 1000, 5, true, TOutcome::WriteError},
    {"CutMidway", 10, 1000, 4096, true, TOutcome::WriteError},
    {"CutAfterTheFirstMiB", 10, 200000, 1 << 20, true, TOutcome::WriteError},
    {"OneByteShort", 10, 1000, -1, false, TOutcome::WriteError},
    {"ExactlyFits", 10, 1000, 0, false, TOutcome::Saved},
    {"OldFileAboveTheLimitNewBelow", 5000, 10, 10, false, TOutcome::Saved},
};

class ShortWrite : public FaultTest, public ::testing::WithParamInterface<TShortWrite> {};

TEST_P(ShortWrite, LeavesOldFileOrExactlyTheNewOne) {
    const TShortWrite& c = GetParam();
    fs::path file = Root / "App.ini";
    TParameter old(nullptr);
    Fill(old, c.OldLines, "old");
    WriteBytes(file, Text(old));
    std::string oldBytes = ReadBytes(file);

    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.Clear();
    Fill(p, c.NewLines, "new");
    std::string newBytes = Text(p);
    rlim_t limit = c.Absolute ? c.LimitFromNewSize : newBytes.size() + c.LimitFromNewSize;

    TOutcome outcome = SaveUnderFileSizeLimit(p, limit);
    EXPECT_STREQ(Describe(outcome), Describe(c.Expected)) << "limit " << limit;
    EXPECT_TRUE(ReadBytes(file) == (outcome == TOutcome::Saved ? newBytes : oldBytes));
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Limits, ShortWrite, ::testing::ValuesIn(ShortWrites),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A small tmpfs of its own stands for a full disk; mounting needs root.
class FullDisk : public FaultTest {
protected:
    bool Mount(const char* Options) {
        Disk = Root / "disk";
        fs::create_directory(Disk);
        if (::mount("tmpfs", Disk.c_str(), "tmpfs", 0, Options) != 0)
            return false;
        Mounted = true;
        return true;
    }
    void TearDown() override {
        if (Mounted)
            ::umount2(Disk.c_str(), MNT_DETACH);
        FaultTest::TearDown();
    }
    fs::path Disk;
    bool Mounted = false;
};

struct TFullDisk {
    const char* Name;
    const char* Options;
    int OldLines;
    int NewLines;
    TOutcome Expected;
};

// 64 KiB hold about 4000 short lines. The new file is written beside the old one, so an old and
// a new file that each fit but not together fail too: the price of never losing the old file.
const TFullDisk FullDisks[] = {
    {"NewFileTooBig", "size=64k", 50, 10000, TOutcome::WriteError},
    {"OldAndNewDoNotFitTogether", "size=64k", 2500, 2500, TOutcome::WriteError},
    {"NoInodeForTheNewFile", "size=64k,nr_inodes=2", 50, 50, TOutcome::CreateError},
    {"RoomEnough", "size=64k", 50, 500, TOutcome::Saved},
};

class FullDiskCase : public FullDisk, public ::testing::WithParamInterface<TFullDisk> {};

TEST_P(FullDiskCase, LeavesOldFileOrExactlyTheNewOne) {
    const TFullDisk& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (!Mount(c.Options))
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fs::path file = Disk / "App.ini";
    TParameter old(nullptr);
    Fill(old, c.OldLines, "old");
    WriteBytes(file, Text(old));
    std::string oldBytes = ReadBytes(file);
    ASSERT_EQ(oldBytes, Text(old));

    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.Clear();
    Fill(p, c.NewLines, "new");
    TOutcome outcome = SaveReporting(p);
    EXPECT_STREQ(Describe(outcome), Describe(c.Expected));
    EXPECT_TRUE(ReadBytes(file) == (outcome == TOutcome::Saved ? Text(p) : oldBytes));
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, FullDiskCase, ::testing::ValuesIn(FullDisks),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FullDisk, ReadOnlyFileSystem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (!Mount("size=64k"))
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    fs::path file = Disk / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    ASSERT_EQ(::mount(nullptr, Disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.WriteText("Key", "new");
    EXPECT_STREQ(Describe(SaveReporting(p)), "EFCreateError");
    EXPECT_EQ(ReadBytes(file), "Key=old\r\n");
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"App.ini"});
}

// Permission cases run the tool as nobody, since root ignores the mode bits.
struct TPermission {
    const char* Name;
    mode_t FolderMode;
    mode_t FileMode;
    bool FileOwnedByNobody;
    const char* Expected;
};

const TPermission Permissions[] = {
    {"WritableFileAndFolder", 0777, 0666, true, "saved"},
    {"ReadOnlyFile", 0777, 0444, true, "EFCreateError, lines kept"},
    {"FileOfAnotherUser", 0777, 0644, false, "EFCreateError, lines kept"},
    {"ReadOnlyFolder", 0755, 0666, true, "EFCreateError, lines kept"},
};

class Permission : public FaultTest, public ::testing::WithParamInterface<TPermission> {};

std::string RunAsNobody(const fs::path& Tool, const fs::path& File, const std::string& Value) {
    std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups '" +
                          Tool.string() + "' '" + File.string() + "' '" + Value + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST_P(Permission, AsNobody) {
    const TPermission& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the tool as nobody";
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    fs::path tool = Root / "fault_save_tool";
    fs::copy_file(FAULT_SAVE_TOOL, tool);
    ::chmod(tool.c_str(), 0755);
    fs::path folder = Root / "data";
    fs::create_directory(folder);
    fs::path file = folder / "App.ini";
    WriteBytes(file, "Plimo\r\nKey=old\r\n");
    if (c.FileOwnedByNobody) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    ::chmod(file.c_str(), c.FileMode);
    ::chmod(folder.c_str(), c.FolderMode);

    std::string outcome = RunAsNobody(tool, file, "new");
    EXPECT_EQ(outcome, c.Expected);
    bool saved = outcome == "saved";
    EXPECT_EQ(ReadBytes(file), saved ? "Plimo\r\nKey=new\r\n" : "Plimo\r\nKey=old\r\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"App.ini"});
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.FileMode) << "the mode is kept";
}

INSTANTIATE_TEST_SUITE_P(Modes, Permission, ::testing::ValuesIn(Permissions),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// As root the mode alone marks a file read-only, as the read-only mark does elsewhere.
TEST_F(FaultTest, ReadOnlyFileAsRootIsNotReplaced) {
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    ::chmod(file.c_str(), 0444);
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.WriteText("Key", "new");
    EXPECT_STREQ(Describe(SaveReporting(p)), "EFCreateError");
    EXPECT_EQ(ReadBytes(file), "Key=old\r\n");
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

TEST_F(FaultTest, FolderRemovedBeforeSaving) {
    fs::path folder = Root / "gone";
    fs::create_directory(folder);
    WriteBytes(folder / "App.ini", "Key=old\r\n");
    TParameter p(nullptr);
    Bind(p, folder / "App.ini");
    p.Load();
    fs::remove_all(folder);
    p.WriteText("Key", "new");
    EXPECT_STREQ(Describe(SaveReporting(p)), "EFCreateError");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(Names(Root).empty());
}

TEST_F(FaultTest, FileReplacedByAFolder) {
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    fs::remove(file);
    fs::create_directory(file);
    WriteBytes(file / "inside", "kept");
    p.WriteText("Key", "new");
    EXPECT_STREQ(Describe(SaveReporting(p)), "EFCreateError");
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(ReadBytes(file / "inside"), "kept");
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
    p.Load(); // a folder is no file: the lines stay
    EXPECT_EQ(Text(p), "Key=new\r\n");
}

// A parameter file reached through links: the links stay links, the file at their end is what
// the save replaces, and no temporary file is left in either folder.
struct TLinkCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links; // link (in Root) -> what it names
    std::string Target;                                     // the real file, under Root
    bool TargetExists;
    const char* Expected;
    bool MakeFifo = false; // real/fifo, a special file at the end of the link
};

const TLinkCase LinkCases[] = {
    {"AbsoluteLink", {{"conf/App.ini", "@/real/App.ini"}}, "real/App.ini", true, "saved"},
    {"RelativeLink", {{"conf/App.ini", "../real/App.ini"}}, "real/App.ini", true, "saved"},
    {"ChainOfLinks",
     {{"conf/App.ini", "../mid/App.ini"}, {"mid/App.ini", "../real/App.ini"}},
     "real/App.ini",
     true,
     "saved"},
    {"DanglingLinkCreatesItsTarget",
     {{"conf/App.ini", "../real/App.ini"}},
     "real/App.ini",
     false,
     "saved"},
    {"LoopOfLinks",
     {{"conf/App.ini", "../mid/App.ini"}, {"mid/App.ini", "../conf/App.ini"}},
     "",
     false,
     "EFCreateError"},
    {"LinkToAFolder", {{"conf/App.ini", "../real"}}, "", false, "EFCreateError"},
    // A rename would replace a special file as well, a device for root: it must stay.
    {"LinkToAFifo", {{"conf/App.ini", "../real/fifo"}}, "", false, "EFCreateError", true},
};

class Link : public FaultTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(Link, KeepsTheLinkAndReplacesItsTarget) {
    const TLinkCase& c = GetParam();
    for (const char* sub : {"conf", "mid", "real"})
        fs::create_directory(Root / sub);
    for (const auto& [link, to] : c.Links)
        fs::create_symlink(to[0] == '@' ? (Root / to.substr(2)).string() : to, Root / link);
    if (c.TargetExists)
        WriteBytes(Root / c.Target, "Key=old\r\n");
    if (c.MakeFifo) {
        ASSERT_EQ(::mkfifo((Root / "real" / "fifo").c_str(), 0666), 0);
    }

    TParameter p(nullptr);
    Bind(p, Root / "conf" / "App.ini");
    p.Load();
    p.Clear();
    p.WriteText("Key", "new");
    EXPECT_STREQ(Describe(SaveReporting(p)), c.Expected);

    for (const auto& [link, to] : c.Links) {
        ASSERT_TRUE(fs::is_symlink(Root / link)) << link;
        EXPECT_EQ(fs::read_symlink(Root / link).string(),
                  to[0] == '@' ? (Root / to.substr(2)).string() : to);
    }
    if (!c.Target.empty()) {
        EXPECT_EQ(ReadBytes(Root / c.Target), "Key=new\r\n");
    }
    if (c.MakeFifo) {
        EXPECT_TRUE(fs::is_fifo(Root / "real" / "fifo"));
    }
    for (const char* sub : {"conf", "mid", "real"})
        for (const std::string& name : Names(Root / sub))
            EXPECT_TRUE(name == "App.ini" || (c.MakeFifo && name == "fifo"))
                << name << " left behind in " << sub;
}

INSTANTIATE_TEST_SUITE_P(Links, Link, ::testing::ValuesIn(LinkCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

namespace {

// The temporary name adds to the file's name; a long name that the folder takes must still save.
TEST_F(FaultTest, LongestFileNameStillSaves) {
    std::string name = std::string(255 - 4, 'n') + ".ini"; // the longest a Linux folder takes
    fs::path file = Root / name;
    WriteBytes(file, "Key=old\r\n");
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.WriteText("Key", "new");
    EXPECT_STREQ(Describe(SaveReporting(p)), "saved");
    EXPECT_EQ(ReadBytes(file), "Key=new\r\n");
    EXPECT_EQ(Names(Root), std::vector<std::string>{name});
}

} // namespace
