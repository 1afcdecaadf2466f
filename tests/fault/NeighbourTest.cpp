// What a save does to its neighbours, with the other user a real one (nobody): the clean-up of
// killed saves removes only the store's own files, the file keeps everyone's access (owner,
// group, mode, ACL, extended attributes) and gains nobody's, and a folder that cannot be read is
// still flushed before a save reports success.
#include "FaultFixture.h"

#include <fstream>
#include <map>
#include <sstream>

#include <sys/file.h>
#include <sys/xattr.h>

using namespace fault;

namespace {

const std::string Marker = ".App.ini.plimo-save-";

std::string RowName(const auto& Info) {
    return Info.param.Name;
}

// The owner, group, mode and every extended attribute (an ACL is one) of Path, as one text.
std::string Access(const fs::path& Path) {
    struct stat info {};
    if (::lstat(Path.c_str(), &info) != 0)
        return "none";
    std::ostringstream out;
    out << info.st_uid << ':' << info.st_gid << ' ' << std::oct << (info.st_mode & 07777)
        << std::hex;
    std::string names(65536, '\0');
    ssize_t n = ::llistxattr(Path.c_str(), names.data(), names.size());
    names.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::map<std::string, std::string> values;
    for (std::size_t at = 0, end; at < names.size(); at = end + 1) {
        end = names.find('\0', at);
        std::string name = names.substr(at, end - at), value(65536, '\0');
        ssize_t size = ::lgetxattr(Path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        values[name] = value;
    }
    for (const auto& [name, value] : values) {
        out << '\n' << name << '=';
        for (unsigned char c : value)
            out << (c >> 4) << (c & 15);
    }
    return out.str();
}

// Why ACLs and user attributes cannot be set under Folder, or empty when they can.
std::string AclsUnavailable(const fs::path& Folder) {
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        return "setfacl (package acl) is not installed";
    fs::path probe = Folder / "probe";
    WriteBytes(probe, "");
    std::string command = "setfacl -m u:4242:r " + probe.string() + " 2>/dev/null";
    bool acl = std::system(command.c_str()) == 0;
    bool attribute = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    if (!acl || !attribute)
        return "the temporary folder's file system takes no ACLs or user attributes";
    return {};
}

void SetAcl(const fs::path& Path, const std::string& Entries, bool Default = false) {
    std::vector<std::string> argv{"setfacl"};
    if (Default)
        argv.push_back("-d");
    argv.insert(argv.end(), {"-m", Entries, Path.string()});
    EXPECT_EQ(TChild(argv).Finish(), "") << Entries;
}

// --- The clean-up of killed saves ----------------------------------------------------------

enum class TKind { File, WriteOnly, Held, SymbolicLink, HardLink, Folder };

struct TLeftover {
    const char* Name;
    std::string FileName;
    TKind Kind;
    bool Nobodys; // another user's, which needs root to make
    bool Removed;
};

const TLeftover Leftovers[] = {
    {"KilledSave", Marker + "Stale123", TKind::File, false, true},
    {"KilledSaveOfAWriteOnlyFile", Marker + "0Stale99", TKind::WriteOnly, false, true},
    {"RunningSave", Marker + "Held4567", TKind::Held, false, false},
    {"DatedBackup", ".App.ini.20241218", TKind::File, false, false},
    {"Defaults", ".App.ini.defaults", TKind::File, false, false},
    {"NameOfTheEarlierStyle", ".App.ini.Abcd1234", TKind::File, false, false},
    {"AnotherUsersFile", Marker + "Planted1", TKind::File, true, false},
    {"LinkUnderTheMarker", Marker + "Linked12", TKind::SymbolicLink, false, false},
    {"SecondNameOfAFile", Marker + "HardLink", TKind::HardLink, false, false},
    {"FolderUnderTheMarker", Marker + "Folder12", TKind::Folder, false, false},
    {"MarkerOfAnotherFile", ".Other.ini.plimo-save-Abcdefgh", TKind::File, false, false},
    {"LongerSuffix", Marker + "Abcdefgh1", TKind::File, false, false},
};

class Leftover : public FaultTest, public ::testing::WithParamInterface<TLeftover> {};

TEST_P(Leftover, GoesOnlyWhenProvablyAKilledSavesOwn) {
    const TLeftover& c = GetParam();
    if (c.Nobodys && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    fs::path file = Root / "App.ini", left = Root / c.FileName, kept = Root / "kept.txt";
    WriteBytes(file, "Key=old\r\n");
    WriteBytes(kept, "kept");
    int held = -1;
    switch (c.Kind) {
    case TKind::File:
    case TKind::WriteOnly:
    case TKind::Held:
        WriteBytes(left, std::string(100000, 'x'));
        ::chmod(left.c_str(), c.Kind == TKind::WriteOnly ? 0200 : 0600);
        if (c.Nobodys) {
            ASSERT_EQ(::chown(left.c_str(), NobodyUid, NogroupGid), 0);
        }
        if (c.Kind == TKind::Held) {
            held = ::open(left.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(::flock(held, LOCK_SH), 0); // as a running save holds its file
        }
        break;
    case TKind::SymbolicLink:
        fs::create_symlink("kept.txt", left);
        break;
    case TKind::HardLink:
        fs::create_hard_link(kept, left);
        break;
    case TKind::Folder:
        fs::create_directory(left);
        break;
    }
    const std::string before = Access(left);

    TParameter p(nullptr);
    Bind(p, file);
    p.Add("Key=new");
    p.Save();
    if (held >= 0)
        ::close(held);
    EXPECT_EQ(ReadBytes(file), "Key=new\r\n");
    EXPECT_EQ(ReadBytes(kept), "kept");
    if (c.Removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(left))) << c.FileName << " stayed";
        return;
    }
    EXPECT_EQ(Access(left), before) << c.FileName;
    if (c.Kind != TKind::Folder) {
        ::chmod(left.c_str(), 0600);
        EXPECT_EQ(ReadBytes(left), c.Kind == TKind::SymbolicLink || c.Kind == TKind::HardLink
                                       ? "kept"
                                       : std::string(100000, 'x'));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, Leftover, ::testing::ValuesIn(Leftovers),
                         [](const auto& Info) { return RowName(Info); });

// A folder full of leftovers costs each save a bounded amount of work, and still empties within
// a few saves.
TEST_F(FaultTest, ManyLeftoversGoOverAFewSaves) {
    constexpr int Count = 40;
    fs::path file = Root / "App.ini";
    WriteBytes(file, "Key=old\r\n");
    for (int i = 0; i < Count; ++i) {
        std::string suffix = "Left" + std::to_string(1000 + i);
        WriteBytes(Root / (Marker + suffix), "Key=cut");
    }
    TParameter p(nullptr);
    Bind(p, file);
    p.Add("Key=new");
    std::vector<std::size_t> left;
    for (int save = 0; save < 5; ++save) {
        p.Save();
        left.push_back(Names(Root).size() - 1);
    }
    EXPECT_GT(left[0], 0u) << "the first save looked at every leftover";
    EXPECT_LT(left[0], std::size_t{Count}) << "the first save removed none";
    EXPECT_EQ(left.back(), 0u) << "leftovers stay after five saves";
    EXPECT_EQ(ReadBytes(file), "Key=new\r\n");
}

// --- Owners, groups, ACLs and extended attributes ------------------------------------------

constexpr gid_t Users = 100;    // a group that nobody is in only when given it
constexpr uid_t Someone = 4242; // a user named in ACLs, who needs no account

struct TAccess {
    const char* Name;
    bool ByNobody = false;   // else root saves
    const char* Groups = ""; // nobody's, besides nogroup
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0; // 0: no file yet
    const char* Acl = "";
    bool UserAttribute = false;
    const char* FolderDefaultAcl = "";
    mode_t FolderMode = 0755;
    gid_t FolderGroup = 0;
    const char* Deny = ""; // "tmpfile": a file system without unnamed files
    const char* Expected = "ok";
};

const TAccess Accesses[] = {
    // Another user who may write the file would make it theirs and could lock its owner out.
    {.Name = "AnotherUserWritingThroughAnAcl",
     .ByNobody = true,
     .Mode = 0600,
     .Acl = "u:nobody:rw",
     .FolderMode = 0777,
     .Expected = "EFCreateError"},
    {.Name = "GroupMemberSavingAnotherUsersFile",
     .ByNobody = true,
     .Groups = "100",
     .Group = Users,
     .Mode = 0664,
     .FolderMode = 02775,
     .FolderGroup = Users,
     .Expected = "EFCreateError"},
    // A group that the saver cannot give back would shut its members out.
    {.Name = "OwnerNotInTheFilesGroup",
     .ByNobody = true,
     .Owner = NobodyUid,
     .Group = Users,
     .Mode = 0660,
     .FolderMode = 0777,
     .Expected = "EFCreateError"},
    {.Name = "OwnersSaveKeepsTheAclAndAttributes",
     .ByNobody = true,
     .Owner = NobodyUid,
     .Group = NogroupGid,
     .Mode = 0640,
     .Acl = "u:4242:rw,g:100:r",
     .UserAttribute = true,
     .FolderMode = 0777},
    {.Name = "OwnersSaveWhereNoUnnamedFiles",
     .ByNobody = true,
     .Owner = NobodyUid,
     .Group = NogroupGid,
     .Mode = 0640,
     .Acl = "u:4242:rw",
     .UserAttribute = true,
     .FolderMode = 0777,
     .Deny = "tmpfile"},
    {.Name = "RootsSaveKeepsOwnerAclAndAttributes",
     .Owner = NobodyUid,
     .Group = Users,
     .Mode = 0640,
     .Acl = "u:4242:rw",
     .UserAttribute = true},
    {.Name = "RootsSaveWhereNoUnnamedFiles",
     .Owner = NobodyUid,
     .Group = Users,
     .Mode = 0640,
     .Acl = "u:4242:rw",
     .UserAttribute = true,
     .Deny = "tmpfile"},
    // An old file gains nothing from its folder's default ACL.
    {.Name = "FoldersDefaultAclStaysOffAnOldFile",
     .Owner = NobodyUid,
     .Group = NogroupGid,
     .Mode = 0600,
     .FolderDefaultAcl = "u:4242:rw"},
    {.Name = "FoldersDefaultAclStaysOffWhereNoUnnamedFiles",
     .Owner = NobodyUid,
     .Group = NogroupGid,
     .Mode = 0600,
     .FolderDefaultAcl = "u:4242:rw",
     .Deny = "tmpfile"},
    // A new file gets what creating it gives: the folder's default ACL, or the umask.
    {.Name = "NewFileTakesTheFoldersDefaultAcl", .FolderDefaultAcl = "u:4242:rw"},
    {.Name = "NewFileTakesTheDefaultAclWhereNoUnnamedFiles",
     .FolderDefaultAcl = "u:4242:rw",
     .Deny = "tmpfile"},
    {.Name = "NewFileTakesTheUmaskWhereNoUnnamedFiles", .Deny = "tmpfile"},
    {.Name = "NewFileTakesTheFoldersGroupWhereNoUnnamedFiles",
     .FolderMode = 02775,
     .FolderGroup = Users,
     .Deny = "tmpfile"},
};

class AccessCase : public FaultTest, public ::testing::WithParamInterface<TAccess> {};

TEST_P(AccessCase, EveryoneKeepsTheirAccessAndNobodyGainsAny) {
    const TAccess& c = GetParam();
    // An ordinary user runs the rows that need no other user or group as the file's owner.
    const bool root = ::geteuid() == 0;
    if (std::string why = root ? NobodyUnavailable() : ""; !why.empty())
        GTEST_SKIP() << why;
    if (!root && ((c.Mode && c.Owner == 0) || c.Group == Users || c.FolderGroup == Users))
        GTEST_SKIP() << "needs root to make a file or folder of another user or group";
    const uid_t owner = root ? c.Owner : ::geteuid();
    const gid_t group = root ? c.Group : ::getegid();
    if (std::string why = AclsUnavailable(Root); !why.empty())
        GTEST_SKIP() << why;
    if (*c.Deny) {
        std::string probe = TChild(Tool({"--deny", c.Deny, "load", Root / "none.ini"})).Finish();
        if (probe.rfind("cannot deny", 0) == 0)
            GTEST_SKIP() << "no seccomp filter here: " << probe;
    }
    fs::path folder = Root / "data", file = folder / "App.ini";
    fs::create_directory(folder);
    if (c.Mode) {
        WriteBytes(file, "Key=old\r\n");
        ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
        if (*c.Acl)
            SetAcl(file, c.Acl);
        if (c.UserAttribute) {
            ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "kept", 4, 0), 0);
        }
    }
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), 0, c.FolderGroup), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
    if (*c.FolderDefaultAcl)
        SetAcl(folder, c.FolderDefaultAcl, true);
    std::string before = Access(file);
    if (!c.Mode) {
        // What creating the file gives the saver, with the umask that the tool inherits.
        fs::path made = folder / "made";
        ::close(::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        before = Access(made);
        fs::remove(made);
    }

    std::vector<std::string> save{"save", file, "Key=new"};
    if (*c.Deny)
        save.insert(save.begin(), {"--deny", c.Deny});
    std::string outcome = RunTool(save, root && c.ByNobody, c.Groups);
    EXPECT_EQ(ClassOf(outcome), c.Expected) << outcome;
    if (ClassOf(outcome) == "EFCreateError") {
        EXPECT_EQ(outcome, CreateError(file));
    }
    EXPECT_EQ(ReadBytes(file), outcome == "ok" ? "Key=new\r\n" : "Key=old\r\n");
    EXPECT_EQ(Access(file), before);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Files, AccessCase, ::testing::ValuesIn(Accesses),
                         [](const auto& Info) { return RowName(Info); });

// --- A folder that may be written but not read ---------------------------------------------

// Such a folder cannot be opened to be flushed; its file system is flushed instead, and a failure
// of that flush fails the save with the old file back under the name.
struct TUnreadable {
    const char* Name;
    mode_t FolderMode;
    const char* Deny;
    const char* Expected;
};

const TUnreadable Unreadables[] = {
    {"FlushedThroughItsFileSystem", 0300, "", "ok"},
    {"FileSystemFailsToFlush", 0300, "syncfs", "EWriteError"},
    {"FileSystemFailsToFlushWhereNoExchange", 0300, "syncfs,exchange", "EWriteError"},
    {"ReadableFolderIsFlushedItself", 0700, "syncfs", "ok"},
};

class UnreadableFolder : public FaultTest, public ::testing::WithParamInterface<TUnreadable> {};

TEST_P(UnreadableFolder, IsFlushedBeforeTheSaveSucceeds) {
    const TUnreadable& c = GetParam();
    // Root reads any folder: as root the saver is nobody.
    const bool root = ::geteuid() == 0;
    if (std::string why = root ? NobodyUnavailable() : ""; !why.empty())
        GTEST_SKIP() << why;
    if (*c.Deny) {
        std::string probe = TChild(Tool({"--deny", c.Deny, "load", Root / "none.ini"})).Finish();
        if (probe.rfind("cannot deny", 0) == 0)
            GTEST_SKIP() << "no seccomp filter here: " << probe;
    }
    fs::path folder = Root / "data", file = folder / "App.ini";
    fs::create_directory(folder);
    WriteBytes(file, "Key=old\r\n");
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), NobodyUid, NogroupGid), 0);
        ASSERT_EQ(::chown(file.c_str(), NobodyUid, NogroupGid), 0);
    }
    ::chmod(folder.c_str(), c.FolderMode);
    std::vector<std::string> save{"save", file, "Key=new"};
    if (*c.Deny)
        save.insert(save.begin(), {"--deny", c.Deny});
    std::string outcome = RunTool(save, root);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(ClassOf(outcome), c.Expected) << outcome;
    std::string expected = outcome == "ok" ? "Key=new\r\n" : "Key=old\r\n";
    if (std::string_view(c.Deny).find("exchange") != std::string_view::npos && outcome != "ok")
        expected = "Key=new\r\n"; // without an exchange the old file is gone, as the header says
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"App.ini"});
}

INSTANTIATE_TEST_SUITE_P(Folders, UnreadableFolder, ::testing::ValuesIn(Unreadables),
                         [](const auto& Info) { return RowName(Info); });

} // namespace
