// Loads and saves that go wrong, on real files: a failed save leaves the parameter file byte for
// byte as it was, nothing new beside it and the lines in memory as they were; a save that
// succeeds leaves exactly the new bytes, with the old file's mode. Cases that need another
// user, a file-size limit or a fault of the kernel run the tool in a process of its own.
#include "FaultFixture.h"

#include <cstring>
#include <sys/file.h>
#include <sys/mount.h>

using namespace fault;

namespace {

std::string RowName(const auto& Info) {
    return Info.param.Name;
}

// Saves P in this process: "ok" or the error's class, and whether the lines stayed.
std::string SaveHere(TParameter& P) {
    std::string before = Text(P);
    std::string outcome = "ok";
    try {
        P.Save();
    } catch (const EWriteError&) {
        outcome = "EWriteError";
    } catch (const EFCreateError&) {
        outcome = "EFCreateError";
    } catch (const Exception& e) {
        outcome = "Exception " + e.Message();
    }
    EXPECT_EQ(Text(P), before) << "the lines in memory changed";
    return outcome;
}

// --- Short writes: a file-size limit makes the kernel cut the write ------------------------

struct TShortWrite {
    const char* Name;
    int OldLines;
    int NewLines;
    long long Limit; // bytes; with FromNewSize, added to the new file's size
    bool FromNewSize;
    const char* Expected;
};

// New lines are "Key<i>=new<i>": 12 to 20 bytes each, so 200000 of them pass 1 MiB.
const TShortWrite ShortWrites[] = {
    {"NothingFits", 10, 1000, 0, false, "EWriteError"},
    {"CutInTheFirstLine", 10, 1000, 5, false, "EWriteError"},
    {"CutMidway", 10, 1000, 4096, false, "EWriteError"},
    {"CutAfterTheFirstMiB", 10, 200000, 1 << 20, false, "EWriteError"},
    {"OneByteShort", 10, 1000, -1, true, "EWriteError"},
    {"ExactlyFits", 10, 1000, 0, true, "ok"},
    {"OldFileAboveTheLimitNewBelow", 5000, 10, 10, true, "ok"},
};

class ShortWrite : public FaultTest, public ::testing::WithParamInterface<TShortWrite> {};

TEST_P(ShortWrite, LeavesOldFileOrExactlyTheNewOne) {
    const TShortWrite& c = GetParam();
    fs::path file = Root / "App.ini";
    TParameter old(nullptr), fresh(nullptr);
    Fill(old, c.OldLines, "old");
    Fill(fresh, c.NewLines, "new");
    WriteBytes(file, Text(old));
    long long limit = c.Limit + (c.FromNewSize ? static_cast<long long>(Text(fresh).size()) : 0);

    std::string outcome = RunTool({"--limit", std::to_string(limit), "save", file, "--fill",
                                   std::to_string(c.NewLines), "new"});
    EXPECT_EQ(ClassOf(outcome), c.Expected) << "limit " << limit;
    if (ClassOf(outcome) == "EWriteError") {
        EXPECT_EQ(outcome, "EWriteError: " + Utf8ToAnsi("ストリームへの書き込みエラー"));
    }
    EXPECT_TRUE(ReadBytes(file) == (outcome == "ok" ? Text(fresh) : Text(old)));
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Limits, ShortWrite, ::testing::ValuesIn(ShortWrites),
                         [](const auto& Info) { return RowName(Info); });

// --- A full disk: a small tmpfs of its own; mounting needs root ----------------------------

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
    }
    fs::path Disk;
    bool Mounted = false;
};

struct TFullDisk {
    const char* Name;
    const char* Options;
    int OldLines;
    int NewLines;
    const char* Expected;
};

// 64 KiB hold about 4000 short lines. The new file is written beside the old one, so an old and
// a new file that each fit but not together fail too: the price of never losing the old file.
const TFullDisk FullDisks[] = {
    {"NewFileTooBig", "size=64k", 50, 10000, "EWriteError"},
    {"OldAndNewDoNotFitTogether", "size=64k", 2500, 2500, "EWriteError"},
    {"NoInodeForTheNewFile", "size=64k,nr_inodes=2", 50, 50, "EFCreateError"},
    {"RoomEnough", "size=64k", 50, 500, "ok"},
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
    ASSERT_EQ(ReadBytes(file), Text(old));

    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.Clear();
    Fill(p, c.NewLines, "new");
    std::string outcome = SaveHere(p);
    EXPECT_EQ(outcome, c.Expected);
    EXPECT_TRUE(ReadBytes(file) == (outcome == "ok" ? Text(p) : Text(old)));
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, FullDiskCase, ::testing::ValuesIn(FullDisks),
                         [](const auto& Info) { return RowName(Info); });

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
    EXPECT_EQ(SaveHere(p), "EFCreateError");
    EXPECT_EQ(ReadBytes(file), "Key=old\r\n");
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"App.ini"});
}

// --- Permissions: as nobody, since root ignores the mode bits ------------------------------

constexpr gid_t OtherGroup = 100; // "users": a group that nobody is not in unless given it

struct TPermission {
    const char* Name;
    mode_t FolderMode;
    mode_t FileMode; // 0: no file yet
    uid_t FileOwner;
    gid_t FileGroup;
    const char* Groups; // nobody's groups besides nogroup
    const char* Expected;
    mode_t ModeAfter; // the file's mode afterwards
    gid_t GroupAfter;
};

const TPermission Permissions[] = {
    {"WritableFileAndFolder", 0777, 0666, NobodyUid, NogroupGid, "", "ok", 0666, NogroupGid},
    {"ReadOnlyFile", 0777, 0444, NobodyUid, NogroupGid, "", "EFCreateError", 0444, NogroupGid},
    {"FileOfAnotherUser", 0777, 0644, 0, 0, "", "EFCreateError", 0644, 0},
    {"ReadOnlyFolder", 0755, 0666, NobodyUid, NogroupGid, "", "EFCreateError", 0666, NogroupGid},
    {"ReadOnlyFolderNoFileYet", 0555, 0, 0, 0, "", "EFCreateError", 0, 0},
    // The new file keeps the old group where the saver belongs to it; where it cannot, the old
    // group's members would lose their access, so the save is refused unless they had none.
    {"GroupOfTheSaverIsKept", 0777, 0660, NobodyUid, OtherGroup, "100", "ok", 0660, OtherGroup},
    {"GroupNotTheSaversIsRefused", 0777, 0660, NobodyUid, OtherGroup, "", "EFCreateError", 0660,
     OtherGroup},
    {"GroupNotTheSaversWithoutAccessGoes", 0777, 0600, NobodyUid, OtherGroup, "", "ok", 0600,
     NogroupGid},
};

class Permission : public FaultTest, public ::testing::WithParamInterface<TPermission> {};

TEST_P(Permission, AsNobody) {
    const TPermission& c = GetParam();
    if (std::string why = NobodyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    fs::path folder = Root / "data";
    fs::create_directory(folder);
    fs::path file = folder / "App.ini";
    if (c.FileMode) {
        WriteBytes(file, "Plimo\r\nKey=old\r\n");
        ASSERT_EQ(::chown(file.c_str(), c.FileOwner, c.FileGroup), 0);
        ::chmod(file.c_str(), c.FileMode);
    }
    ::chmod(folder.c_str(), c.FolderMode);

    std::string outcome = RunTool({"save", file, "Plimo", "Key=new"}, true, c.Groups);
    EXPECT_EQ(ClassOf(outcome), c.Expected) << outcome;
    if (ClassOf(outcome) == "EFCreateError") {
        EXPECT_EQ(outcome, CreateError(file));
    }
    if (!c.FileMode) {
        EXPECT_TRUE(Names(folder).empty());
        return;
    }
    EXPECT_EQ(ReadBytes(file), outcome == "ok" ? "Plimo\r\nKey=new\r\n" : "Plimo\r\nKey=old\r\n");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"App.ini"});
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.ModeAfter);
    EXPECT_EQ(info.st_gid, c.GroupAfter);
}

INSTANTIATE_TEST_SUITE_P(Modes, Permission, ::testing::ValuesIn(Permissions),
                         [](const auto& Info) { return RowName(Info); });

TEST_F(FaultTest, UnreadableFileKeepsTheLines) {
    if (std::string why = NobodyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    fs::path folder = Root / "data";
    fs::create_directory(folder);
    WriteBytes(folder / "P.ini", "A=1\r\n");
    ::chmod((folder / "P.ini").c_str(), 0200);
    EXPECT_EQ(RunTool({"load", folder / "P.ini", "before=1"}, true),
              "EFOpenError: " +
                  Utf8ToAnsi("ファイル " + (folder / "P.ini").string() + " は開けません"));
}

// Where there is no /proc (a bare chroot), an ordinary user on a kernel before 6.10 cannot name
// an unnamed file: the save still works, with a named one from the start if need be.
TEST_F(FaultTest, SavesWithoutProcAsNobody) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime reads its options and threads from /proc";
#endif
    if (std::string why = NobodyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (std::system("unshare --mount true 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make a mount namespace here (unshare)";
    fs::path folder = Root / "data";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0777);
    fs::path file = folder / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    ::chown(file.c_str(), NobodyUid, NogroupGid);
    ::chmod(file.c_str(), 0640);
    std::vector<std::string> argv{"unshare", "--mount", "sh", "-c",
                                  "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    for (const std::string& a : Tool({"save", file, "Key=new"}, true))
        argv.push_back(a);
    EXPECT_EQ(TChild(argv).Finish(), "ok\nlines kept");
    EXPECT_EQ(ReadBytes(file), "Key=new\r\n");
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"App.ini"});
}

// As root too the mode alone marks a file read-only, as the read-only mark does elsewhere.
struct TReadOnly {
    const char* Name;
    mode_t Mode;
};

const TReadOnly ReadOnlyModes[] = {
    {"ReadableByAll", 0444}, {"ReadableByTheOwner", 0400}, {"NoPermissionAtAll", 0000}};

class ReadOnlyFile : public FaultTest, public ::testing::WithParamInterface<TReadOnly> {};

TEST_P(ReadOnlyFile, IsNotReplaced) {
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    ::chmod(file.c_str(), GetParam().Mode);
    TParameter p(nullptr);
    Bind(p, file);
    p.Add("Key=new");
    try {
        p.Save();
        ADD_FAILURE() << "saved over a read-only file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ("EFCreateError: " + e.Message(), CreateError(file));
    }
    EXPECT_EQ(LinesOf(p), Lines{"Key=new"});
    EXPECT_EQ(ModeOf(file), GetParam().Mode);
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
    ::chmod(file.c_str(), 0600); // so that an ordinary user may read it back
    EXPECT_EQ(ReadBytes(file), "Key=old\r\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyFile, ::testing::ValuesIn(ReadOnlyModes),
                         [](const auto& Info) { return RowName(Info); });

TEST_F(FaultTest, ModeAndOwnerAreKept) {
    fs::path file = Root / "P.ini";
    WriteBytes(file, "Old=1\r\n");
    ::chmod(file.c_str(), 0640);
    bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), NobodyUid, NogroupGid), 0);
    }
    TParameter p(nullptr);
    Bind(p, file);
    p.Add("New=2");
    p.Save();
    EXPECT_EQ(ReadBytes(file), "New=2\r\n");
    EXPECT_EQ(ModeOf(file), 0640u);
    struct stat info {};
    ::stat(file.c_str(), &info);
    if (root) {
        EXPECT_EQ(std::pair(info.st_uid, info.st_gid), std::pair(NobodyUid, NogroupGid));
    }

    // A new file gets the mode any program creating it would: 0666 less the umask.
    mode_t mask = ::umask(022);
    p.SetFileName("Q.ini");
    p.Save();
    ::umask(mask);
    EXPECT_EQ(ModeOf(Root / "Q.ini"), 0644u);
    EXPECT_EQ(Names(Root), (std::vector<std::string>{"P.ini", "Q.ini"}));
}

// --- Another user watching the folder: the new file is never open to them -----------------

struct TWatch {
    const char* Name;
    const char* Deny; // "tmpfile": a file system without unnamed files
    bool FirstSaves;  // no file before each save
};

const TWatch Watches[] = {{"UnnamedNewFile", "", false},
                          {"NamedNewFileWhereNoUnnamedOnes", "tmpfile", false},
                          {"FirstSavesWhereNoUnnamedFiles", "tmpfile", true}};

class Watcher : public FaultTest, public ::testing::WithParamInterface<TWatch> {};

TEST_P(Watcher, CannotOpenTheNewFileOfAPrivateOne) {
    if (std::string why = NobodyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    fs::path folder = Root / "data";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    fs::path file = folder / "App.ini";
    WriteBytes(file, "Secret=1\r\n");
    ::chmod(file.c_str(), 0600);
    WriteBytes(folder / "decoy", "anyone may read this\r\n");
    ::chmod((folder / "decoy").c_str(), 0644);

    TChild watcher(Tool({"watch", folder, "App.ini", "decoy"}, true));
    std::vector<std::string> save{"save", file, "--fill", "2000", "secret", "--repeat", "300"};
    if (GetParam().FirstSaves)
        save.push_back("--fresh");
    if (*GetParam().Deny)
        save.insert(save.begin(), {"--deny", GetParam().Deny});
    EXPECT_EQ(RunTool(save), "ok");
    long seen = -1, opened = -1, early = -1, decoy = -1;
    std::string report = watcher.Finish();
    ASSERT_EQ(std::sscanf(report.c_str(), "seen %ld opened %ld early %ld decoy %ld", &seen, &opened,
                          &early, &decoy),
              4)
        << report;
    // A first save's file may be opened once it is whole and has the mode it is to keep, just
    // before it takes its name; never while it is being written.
    EXPECT_EQ(GetParam().FirstSaves ? early : opened, 0)
        << "the watcher opened " << opened << " (" << early << " while being written) of " << seen
        << " names";
    EXPECT_GT(decoy, 0) << "the watcher could not open what it may";
    if (*GetParam().Deny) {
        EXPECT_GT(seen, 0) << "the watcher never saw a temporary file to try";
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(file), GetParam().FirstSaves ? 0666 & ~mask : 0600u);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"App.ini", "decoy"}));
}

INSTANTIATE_TEST_SUITE_P(Files, Watcher, ::testing::ValuesIn(Watches),
                         [](const auto& Info) { return RowName(Info); });

// --- Folders and files that change under the store -----------------------------------------

TEST_F(FaultTest, FolderRemovedBeforeSaving) {
    fs::path folder = Root / "gone";
    fs::create_directory(folder);
    WriteBytes(folder / "App.ini", "Key=old\r\n");
    TParameter p(nullptr);
    Bind(p, folder / "App.ini");
    p.Load();
    fs::remove_all(folder);
    p.WriteText("Key", "new");
    EXPECT_EQ(SaveHere(p), "EFCreateError");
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
    EXPECT_EQ(SaveHere(p), "EFCreateError");
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(ReadBytes(file / "inside"), "kept");
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
    p.Load(); // a folder is no file: the lines stay
    EXPECT_EQ(Text(p), "Key=new\r\n");
}

// The temporary name adds to the file's name; a long name that the folder takes must still save.
TEST_F(FaultTest, LongestFileNameStillSaves) {
    std::string name = std::string(255 - 4, 'n') + ".ini"; // the longest a Linux folder takes
    fs::path file = Root / name;
    WriteBytes(file, "Key=old\r\n");
    TParameter p(nullptr);
    Bind(p, file);
    p.Load();
    p.WriteText("Key", "new");
    EXPECT_EQ(SaveHere(p), "ok");
    EXPECT_EQ(ReadBytes(file), "Key=new\r\n");
    EXPECT_EQ(Names(Root), std::vector<std::string>{name});
}

// --- Links ---------------------------------------------------------------------------------

// A parameter file reached through links: the links stay links, the file at their end is what
// the save replaces, and no temporary file is left in any folder.
struct TLinkCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links; // link (in Root) -> what it names
    std::string Target;                                     // the real file, under Root
    bool TargetExists;
    const char* Expected;
    bool MakeFifo = false; // real/fifo, a special file at the end of the link
};

const TLinkCase LinkCases[] = {
    {"AbsoluteLink", {{"conf/App.ini", "@/real/App.ini"}}, "real/App.ini", true, "ok"},
    {"RelativeLink", {{"conf/App.ini", "../real/App.ini"}}, "real/App.ini", true, "ok"},
    {"LinkInItsOwnFolder", {{"conf/App.ini", "App.real.ini"}}, "conf/App.real.ini", true, "ok"},
    {"ChainOfLinks",
     {{"conf/App.ini", "../mid/App.ini"}, {"mid/App.ini", "../real/App.ini"}},
     "real/App.ini",
     true,
     "ok"},
    {"LinkedFolderOnTheWay",
     {{"conf/App.ini", "../mid/App.ini"}, {"mid", "real"}},
     "real/App.ini",
     true,
     "ok"},
    {"DanglingLinkCreatesItsTarget",
     {{"conf/App.ini", "../real/App.ini"}},
     "real/App.ini",
     false,
     "ok"},
    {"LoopOfLinks",
     {{"conf/App.ini", "../mid/App.ini"}, {"mid/App.ini", "../conf/App.ini"}},
     "",
     false,
     "EFCreateError"},
    {"LinkToAFolder", {{"conf/App.ini", "../real"}}, "", false, "EFCreateError"},
    {"LinkToAFolderWithASlash", {{"conf/App.ini", "../real/"}}, "", false, "EFCreateError"},
    // A rename would replace a special file as well, a device for root: it must stay.
    {"LinkToAFifo", {{"conf/App.ini", "../real/fifo"}}, "", false, "EFCreateError", true},
};

class Link : public FaultTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(Link, KeepsTheLinkAndReplacesItsTarget) {
    const TLinkCase& c = GetParam();
    for (const char* sub : {"conf", "mid", "real"})
        fs::create_directory(Root / sub);
    auto target = [&](const std::string& To) {
        return To[0] == '@' ? (Root / To.substr(2)).string() : To;
    };
    for (const auto& [link, to] : c.Links) {
        if (link == "mid")
            fs::remove(Root / "mid");
        fs::create_symlink(target(to), Root / link);
    }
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
    EXPECT_EQ(SaveHere(p), c.Expected);

    for (const auto& [link, to] : c.Links) {
        ASSERT_TRUE(fs::is_symlink(Root / link)) << link;
        EXPECT_EQ(fs::read_symlink(Root / link).string(), target(to));
    }
    if (!c.Target.empty()) {
        EXPECT_EQ(ReadBytes(Root / c.Target), "Key=new\r\n");
    }
    if (c.MakeFifo) {
        EXPECT_TRUE(fs::is_fifo(Root / "real" / "fifo"));
    }
    std::vector<std::string> known{"App.ini", "fifo", fs::path(c.Target).filename()};
    for (const char* sub : {"conf", "real"})
        for (const std::string& name : Names(Root / sub))
            EXPECT_NE(std::find(known.begin(), known.end(), name), known.end())
                << name << " left behind in " << sub;
}

INSTANTIATE_TEST_SUITE_P(Links, Link, ::testing::ValuesIn(LinkCases),
                         [](const auto& Info) { return RowName(Info); });

// A link is followed only when it is the saver's own or root's: anyone else who may write a
// folder on the way could have planted it. Root loads and saves; nobody owns what the row says.
// A load follows what the save follows and refuses the rest with the save's error code, so
// that no lines of the file at the end of a planted link reach a store.
struct TPlanted {
    const char* Name;
    mode_t FolderMode; // of "shared", where the link lies
    uid_t FolderOwner;
    uid_t LinkOwner;
    const char* Path;     // what the store saves, under Root
    bool TargetExists;    // private/App.ini, root's own 0600 file
    const char* Expected; // and whether the target gets the new bytes
};

const TPlanted Planted[] = {
    {"OverARootOnlyFile", 01777, 0, NobodyUid, "shared/App.ini", true, "EFCreateError"},
    {"CreatingAFileThroughADanglingLink", 01777, 0, NobodyUid, "shared/App.ini", false,
     "EFCreateError"},
    {"AsAFolderOnTheWay", 01777, 0, NobodyUid, "shared/dir/App.ini", false, "EFCreateError"},
    {"AtTheEndOfTheSaversOwnLink", 01777, 0, NobodyUid, "own/App.ini", true, "EFCreateError"},
    {"TheSaversOwnLink", 01777, 0, 0, "shared/App.ini", true, "ok"},
    {"TheSaversOwnLinkInAGroupFolder", 02775, 0, 0, "shared/App.ini", true, "ok"},
    // The kernel would follow these; a member of the group, or the folder's owner, planted them.
    {"InAGroupWritableFolder", 02775, 0, NobodyUid, "shared/App.ini", true, "EFCreateError"},
    {"InAWorldWritableFolderWithoutStickyBit", 0777, 0, NobodyUid, "shared/App.ini", true,
     "EFCreateError"},
    {"TheFolderOwnersLinkInASharedFolder", 01777, NobodyUid, NobodyUid, "shared/App.ini", true,
     "EFCreateError"},
    {"InAnotherUsersOwnFolder", 0755, NobodyUid, NobodyUid, "shared/App.ini", true,
     "EFCreateError"},
    {"InAStickyFolderOthersMayNotWrite", 01775, 0, NobodyUid, "shared/App.ini", true,
     "EFCreateError"},
};

class PlantedLink : public FaultTest, public ::testing::WithParamInterface<TPlanted> {};

TEST_P(PlantedLink, IsFollowedOnlyWhenTheSaversOrRoots) {
    const TPlanted& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a link to nobody";
    for (const char* sub : {"shared", "private", "own"})
        fs::create_directory(Root / sub);
    fs::path target = Root / "private" / "App.ini";
    if (c.TargetExists) {
        WriteBytes(target, "Secret=1\r\n");
        ::chmod(target.c_str(), 0600);
    }
    // Planted: shared/App.ini names the file, shared/dir its folder; own/App.ini, the saver's
    // own link, leads to the planted one.
    fs::create_symlink("../private/App.ini", Root / "shared" / "App.ini");
    fs::create_symlink("../private", Root / "shared" / "dir");
    fs::create_symlink("../shared/App.ini", Root / "own" / "App.ini");
    for (const char* link : {"shared/App.ini", "shared/dir"})
        ASSERT_EQ(::lchown((Root / link).c_str(), c.LinkOwner, c.LinkOwner ? NogroupGid : 0), 0);
    ASSERT_EQ(::chown((Root / "shared").c_str(), c.FolderOwner, 0), 0);
    ASSERT_EQ(::chmod((Root / "shared").c_str(), c.FolderMode), 0);

    TParameter p(nullptr);
    Bind(p, Root / c.Path);
    p.Add("Key=new");
    const bool followed = std::string(c.Expected) == "ok";
    try {
        p.Load();
        EXPECT_TRUE(followed) << "the load followed a link the save refuses";
        EXPECT_EQ(LinesOf(p), c.TargetExists ? Lines{"Secret=1"} : Lines{"Key=new"});
    } catch (const EFOpenError& e) {
        EXPECT_FALSE(followed) << e.what();
        EXPECT_EQ(e.ErrorCode(), EACCES) << e.what();
        EXPECT_EQ(LinesOf(p), Lines{"Key=new"});
    }
    p.Clear();
    p.Add("Key=new");
    std::string outcome = SaveHere(p);
    EXPECT_EQ(outcome, c.Expected);
    if (outcome == "ok") {
        EXPECT_EQ(ReadBytes(target), "Key=new\r\n");
        EXPECT_EQ(ModeOf(target), 0600u);
    } else if (c.TargetExists) {
        EXPECT_EQ(ReadBytes(target), "Secret=1\r\n");
    }
    EXPECT_EQ(Names(Root / "private"), c.TargetExists || outcome == "ok"
                                           ? std::vector<std::string>{"App.ini"}
                                           : std::vector<std::string>{});
    EXPECT_EQ(Names(Root / "shared"), (std::vector<std::string>{"App.ini", "dir"}));
    EXPECT_TRUE(fs::is_symlink(Root / "shared" / "App.ini"));
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink, ::testing::ValuesIn(Planted),
                         [](const auto& Info) { return RowName(Info); });

// Another member of a group folder links the parameter file to a secret of the user's, who
// loads it: the load refuses the link as the save would, and no line of the secret reaches the
// store (from which a close would save them into a new file that anyone could read). The
// user's own link, or root's, still leads to its file.
struct TPlantedForUser {
    const char* Name;
    uid_t LinkOwner;
    bool Followed;
};

constexpr uid_t GroupMemberUid = 4321; // another user in the folder's group

const TPlantedForUser PlantedForUser[] = {
    {"ByAnotherMemberOfTheGroup", GroupMemberUid, false},
    {"TheUsersOwn", NobodyUid, true},
    {"Roots", 0, true},
};

class PlantedLinkForUser : public FaultTest,
                           public ::testing::WithParamInterface<TPlantedForUser> {};

TEST_P(PlantedLinkForUser, IsLoadedOnlyWhereTheSaveWouldFollowIt) {
    const TPlantedForUser& c = GetParam();
    if (std::string why = NobodyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    fs::path home = Root / "home", shared = Root / "shared";
    fs::create_directory(home);
    fs::create_directory(shared);
    WriteBytes(home / ".netrc", "machine=example password=secret\r\n");
    for (const fs::path& p : {home, home / ".netrc"})
        ASSERT_EQ(::chown(p.c_str(), NobodyUid, NogroupGid), 0);
    ::chmod(home.c_str(), 0700);
    ::chmod((home / ".netrc").c_str(), 0600);
    ASSERT_EQ(::chown(shared.c_str(), 0, NogroupGid), 0);
    ::chmod(shared.c_str(), 02775);
    fs::path file = shared / "App.ini";
    fs::create_symlink("../home/.netrc", file);
    ASSERT_EQ(::lchown(file.c_str(), c.LinkOwner, NogroupGid), 0);

    std::string out =
        TChild(Tool({"load", file, "Own=1"}, true, std::to_string(NogroupGid))).Finish();
    if (c.Followed) {
        EXPECT_EQ(out, "ok\nlines changed");
    } else {
        EXPECT_EQ(out, "EFOpenError: " + Utf8ToAnsi("ファイル " + file.string() + " は開けません") +
                           "\nlines kept");
    }
    EXPECT_EQ(Names(shared), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Links, PlantedLinkForUser, ::testing::ValuesIn(PlantedForUser),
                         [](const auto& Info) { return RowName(Info); });

// --- Flushes that fail ---------------------------------------------------------------------

// The flush of each descriptor in turn fails, which hits the new file's flush once and the
// folder's once. Either leaves the old file under its name and nothing beside it; where the
// file system cannot exchange two names, the folder's leaves the new file, as its header says.
struct TFlush {
    const char* Name;
    const char* Deny;
    int FailuresLeavingTheNewFile;
};

const TFlush Flushes[] = {{"NamesExchanged", "", 0}, {"NoExchangeOfNames", "exchange,", 1}};

class FailedFlush : public FaultTest, public ::testing::WithParamInterface<TFlush> {};

TEST_P(FailedFlush, LeavesTheOldFileUnderItsName) {
    const TFlush& c = GetParam();
    std::string probe = TChild(Tool({"--deny", "fsync=999", "load", Root / "none.ini"})).Finish();
    if (probe.rfind("cannot deny", 0) == 0)
        GTEST_SKIP() << "no seccomp filter here: " << probe;
    fs::path file = Root / "App.ini";
    int failures = 0, leavingNew = 0;
    for (int fd = 3; fd < 40; ++fd) {
        WriteBytes(file, "Key=old\r\n");
        std::string deny = c.Deny + ("fsync=" + std::to_string(fd));
        std::string outcome = RunTool({"--deny", deny, "save", file, "Key=new"});
        EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"}) << "fsync of " << fd;
        if (outcome == "ok") {
            EXPECT_EQ(ReadBytes(file), "Key=new\r\n") << "fsync of " << fd;
            continue;
        }
        ++failures;
        EXPECT_EQ(ClassOf(outcome), "EWriteError") << "fsync of " << fd;
        leavingNew += ReadBytes(file) == "Key=new\r\n";
        EXPECT_TRUE(ReadBytes(file) == "Key=old\r\n" || ReadBytes(file) == "Key=new\r\n");
    }
    EXPECT_EQ(failures, 2) << "one flush of the file and one of its folder";
    EXPECT_EQ(leavingNew, c.FailuresLeavingTheNewFile);
}

INSTANTIATE_TEST_SUITE_P(Folders, FailedFlush, ::testing::ValuesIn(Flushes),
                         [](const auto& Info) { return RowName(Info); });

// --- Faults of a sick disk, the Nth call of a kind failing --------------------------------------

// Why the kernel cannot make the faults that Deny names, or empty when it can.
std::string FaultsUnavailable(const std::string& Deny) {
    std::string probe =
        TChild({PARAM_FILE_TOOL, "--deny", Deny, "load", "/nonexistent/none.ini"}).Finish();
    return probe.rfind("cannot deny", 0) == 0 ? "no seccomp filter here: " + probe : "";
}

// The first flush is the new file's, the second the folder's; the first exchange puts the new
// file in place, the second puts the old one back. A flush that fails for any reason but "this
// file system cannot flush folders" fails the save, and so does an exchange that fails for any
// reason but "this file system cannot exchange names".
struct TDiskFault {
    const char* Name;
    const char* Deny;
    const char* Expected;
    const char* Left;   // what the name holds afterwards
    std::size_t Beside; // names left beside it
};

const TDiskFault DiskFaults[] = {
    {"FolderFlushOnAFileSystemTurnedReadOnly", "fsync#2=EROFS", "EWriteError", "old", 0},
    {"FolderFlushOnAFullDisk", "fsync#2=ENOSPC", "EWriteError", "old", 0},
    {"FolderFlushNotSupported", "fsync#2=EINVAL", "ok", "new", 0},
    {"ExchangeFailsWithEIO", "exchange=EIO", "EFCreateError", "old", 0},
    {"ExchangeOnAFileSystemTurnedReadOnly", "exchange=EROFS", "EFCreateError", "old", 0},
    {"ExchangeNotSupported", "exchange", "ok", "new", 0},
    // The old file goes back by a rename where the exchange back fails.
    {"FolderFlushAndTheExchangeBackFail", "fsync#2=EIO,renameat2#2=EIO", "EWriteError", "old", 0},
    // Nothing can be put back: the new file stays, the old one beside it under a temporary name.
    {"FolderFlushAndEveryWayBackFail", "fsync#2=EIO,renameat2#2=EIO,renameat#1=EIO", "EWriteError",
     "new", 1},
    // Each call of the store is interrupted once, as under a signal handler without SA_RESTART
    // on a file system that answers signals (FUSE, NFS): each is tried again.
    {"EveryCallInterruptedOnce", "eintr", "ok", "new", 0},
    {"EveryCallInterruptedOnceWhereNoUnnamedFiles", "eintr,tmpfile", "ok", "new", 0},
    {"EveryCallInterruptedOnceWhereNoExchange", "eintr,exchange", "ok", "new", 0},
};

class DiskFault : public FaultTest, public ::testing::WithParamInterface<TDiskFault> {};

TEST_P(DiskFault, FailsTheSaveOrLeavesTheNewFile) {
    const TDiskFault& c = GetParam();
    if (std::string why = FaultsUnavailable(c.Deny); !why.empty())
        GTEST_SKIP() << why;
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    std::string outcome = RunTool({"--deny", c.Deny, "save", file, "Key=new"});
    EXPECT_EQ(ClassOf(outcome), c.Expected) << outcome;
    EXPECT_EQ(ReadBytes(file), "Key=" + std::string(c.Left) + "\r\n");
    std::vector<std::string> names = Names(Root);
    EXPECT_EQ(names.size(), 1 + c.Beside) << ::testing::PrintToString(names);
    if (c.Beside) { // the old file, whole
        for (const std::string& name : names)
            if (name != "App.ini") {
                EXPECT_EQ(ReadBytes(Root / name), "Key=old\r\n") << name;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, DiskFault, ::testing::ValuesIn(DiskFaults),
                         [](const auto& Info) { return RowName(Info); });

// A load, a first save and a close, every call of theirs interrupted once.
TEST_F(FaultTest, InterruptedCallsAreTriedAgain) {
    if (std::string why = FaultsUnavailable("eintr"); !why.empty())
        GTEST_SKIP() << why;
    fs::path file = Root / "App.ini";
    EXPECT_EQ(RunTool({"--deny", "eintr", "save", file, "Key=first"}), "ok");
    EXPECT_EQ(ReadBytes(file), "Key=first\r\n");
    EXPECT_EQ(TChild(Tool({"--deny", "eintr", "load", file})).Finish(), "ok\nlines changed");
    TChild closer(Tool({"--deny", "eintr", "close", file, "closed"}));
    ASSERT_EQ(closer.ReadLine(), "ready");
    closer.Send("g");
    EXPECT_EQ(closer.Finish(), "ok 1");
    EXPECT_EQ(ReadBytes(file).rfind("Key=first\r\nLeft=closed\r\n", 0), 0u) << ReadBytes(file);
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

// A file that grows at every read never holds still: the load gives up with EFOpenError. A
// close reads it again once its look finds it grown, and its save reads the old file's bytes
// only at its last check, once its own file holds the name and takes the growth: it saves.
// Neither reads for ever.
struct TGrowing {
    const char* Name;
    const char* Call; // the reads that grow it: read loads, pread64 checks
    const char* Action;
    const char* Expected; // the outcome's first line
};

const TGrowing Growing[] = {
    {"Load", "read", "load", "EFOpenError"},
    {"CloseWhoseChecksReadIt", "pread64", "close", "ok 1"},
};

class GrowingFile : public FaultTest, public ::testing::WithParamInterface<TGrowing> {};

TEST_P(GrowingFile, NeverHoldsStill) {
    const TGrowing& c = GetParam();
    fs::path file = Root / "App.ini";
    const std::string deny = c.Call + ("+=" + file.string());
    if (std::string why = FaultsUnavailable(deny); !why.empty())
        GTEST_SKIP() << why;
    const std::string text = "Key=old\r\n";
    WriteBytes(file, text);
    std::vector<std::string> argv = Tool({"--deny", deny, c.Action, file});
    if (std::string(c.Action) == "close")
        argv.push_back("closer");
    argv.insert(argv.begin(), {"timeout", "60"}); // one that reads for ever fails here
    TChild tool(argv);
    if (std::string(c.Action) == "close") {
        ASSERT_EQ(tool.ReadLine(), "ready");
        tool.Send("g");
    }
    std::string outcome = tool.Finish();
    EXPECT_EQ(outcome.substr(0, outcome.find_first_of(":\n")), c.Expected) << outcome;
    EXPECT_EQ(ReadBytes(file).rfind(text + "Grown=1\r\n", 0), 0u);
    EXPECT_EQ(Names(Root), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Reads, GrowingFile, ::testing::ValuesIn(Growing),
                         [](const auto& Info) { return RowName(Info); });

} // namespace
