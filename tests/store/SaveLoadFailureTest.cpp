// Loading and saving on real files when things go wrong: permissions, a full file-size limit,
// symbolic links and kept modes. Permission cases run the tool as nobody, since root ignores
// the mode bits; each test works in a fresh folder of its own.
#include "plimo/store/Param.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare environ; RunTool passes it to posix_spawnp so that the
// child runs with the test's own environment.
extern char** environ;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// ModeAndOwnerAreKept gives a file away by these numbers, while RunTool hands setpriv the names
// nobody and nogroup.
constexpr uid_t NobodyUid = 65534;
constexpr gid_t NogroupGid = 65534;

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected bytes fails instead of throwing.
std::string ReadBytes(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written out before the caller's next step.
void WriteBytes(const fs::path& Path, const std::string& Bytes) {
    std::ofstream(Path, std::ios::binary) << Bytes;
}

mode_t ModeOf(const fs::path& Path) {
    // stat follows symbolic links. The mask drops the file type and keeps the permission bits with
    // set-user-id, set-group-id and sticky.
    struct stat info {};
    EXPECT_EQ(::stat(Path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Sorted, because directory_iterator gives no fixed order. Tests compare the whole list, so a
// temporary file left behind by a save shows up as an extra name.
std::vector<std::string> Entries(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the line the tool prints for a failed save. The path is converted along with the Japanese
// text, as the message is compared in the ANSI encoding.
std::string CreateError(const fs::path& Path) {
    return "EFCreateError: " + Utf8ToAnsi("ファイル " + Path.string() + " を作成できません");
}

class SaveLoadFailure : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so it needs a writable string, and pattern then
        // holds the real folder name.
        std::string pattern = fs::temp_directory_path() / "param-fail-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Root = pattern;
        Data = Root / "data";
        // mkdtemp gives mode 0700 and create_directory obeys the umask, so both modes are set by
        // hand: nobody has to pass through Root and be able to create files in Data.
        fs::create_directory(Data);
        ::chmod(Root.c_str(), 0755);
        ::chmod(Data.c_str(), 0777);
    }
    void TearDown() override {
        // Without root, a folder left at 0555 would keep its entries from being removed. The mode
        // is changed before the iterator steps into a folder, so a closed one is open by then.
        // Links are skipped because chmod would act on their targets.
        for (const auto& e : fs::recursive_directory_iterator(Root))
            if (!e.is_symlink())
                ::chmod(e.path().c_str(), 0755);
        fs::remove_all(Root);
    }

    // The tool's output: the outcome, then the lines in memory. As nobody when run as root.
    Lines RunTool(std::vector<std::string> Args, bool AsNobody) {
        fs::path tool = Root / "bin" / "ParamFileTool";
        // The copy is made once per test. Under Root the user nobody can reach it, whatever the
        // modes along the path to the built tool.
        if (!fs::exists(tool)) {
            fs::create_directory(Root / "bin");
            fs::copy_file(PARAM_FILE_TOOL, tool);
            ::chmod((Root / "bin").c_str(), 0755);
            ::chmod(tool.c_str(), 0755);
        }
        std::vector<std::string> argv;
        // Only root can switch users. Any other user is bound by the mode bits already, so the
        // tool then runs directly as that user.
        if (AsNobody && ::geteuid() == 0)
            argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        argv.push_back(tool);
        argv.insert(argv.end(), Args.begin(), Args.end());
        // These pointers lead into the strings of argv, which must not change until the spawn; the
        // closing nullptr ends the list for exec.
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);

        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        // Returns an error number and does not set errno. setpriv is looked up in PATH; the tool's
        // path contains a slash and is used as it stands.
        int spawned = ::posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char buffer[4096];
        // read reports the end only when every write end is closed, hence the close of out[1]
        // above. Reading before waitpid keeps a child with more output than the pipe holds from
        // blocking for good.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        EXPECT_EQ(spawned, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The tool exits with 0 even when the load or save raised, since the outcome is in its
        // first line. Another status means bad arguments, a limit that could not be set, or a
        // failed start.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        Lines lines;
        // For "ok\nA=1\n" the breaks are found at 2 and 6 and at moves 0, 3, 7, which gives two
        // lines and no empty one at the end. Without a final break, substr cuts the oversized
        // length to what is left.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    // A store bound to Data/Name holding Content.
    void Bind(TParameter& P, const std::string& Name, const Lines& Content) {
        P.SetDir(Data.string());
        P.SetFileName(Name);
        for (const auto& l : Content)
            P.Add(l);
    }

    static Lines LinesOf(const TParameter& P) {
        Lines out;
        for (int i = 0; i < P.GetCount(); ++i)
            out.emplace_back(P.Strings(i));
        return out;
    }

    fs::path Root, Data;
};

TEST_F(SaveLoadFailure, UnreadableFileKeepsTheLines) {
    WriteBytes(Data / "P.ini", "A=1\r\n");
    ::chmod((Data / "P.ini").c_str(), 0200);
    // Mode 0200 denies reading both to nobody, who is not the owner, and to an owner without root.
    // The line added beforehand must survive the failed load.
    Lines out = RunTool({"load", Data, "P.ini", "before=1"}, true);
    EXPECT_EQ(out, (Lines{"EFOpenError: " +
                              Utf8ToAnsi("ファイル " + (Data / "P.ini").string() + " は開けません"),
                          "before=1"}));
}

// A rename would replace these in a writable folder; the store refuses first, as root too.
TEST_F(SaveLoadFailure, ReadOnlyFileIsNotReplaced) {
    for (mode_t mode : {0444, 0400, 0000}) {
        // Each round ends with the file at 0644, which lets a run without root overwrite it here.
        WriteBytes(Data / "P.ini", "Old=1\r\n");
        ::chmod((Data / "P.ini").c_str(), mode);
        TParameter p(nullptr);
        Bind(p, "P.ini", {"New=2"});
        try {
            p.Save();
            ADD_FAILURE() << "saved over mode " << std::oct << mode;
        } catch (const EFCreateError& e) {
            EXPECT_EQ("EFCreateError: " + e.Message(), CreateError(Data / "P.ini"));
        }
        EXPECT_EQ(LinesOf(p), (Lines{"New=2"}));
        EXPECT_EQ(ModeOf(Data / "P.ini"), mode);
        EXPECT_EQ(Entries(Data), (std::vector<std::string>{"P.ini"}));
        ::chmod((Data / "P.ini").c_str(), 0644); // mode 0000 keeps its bytes from all but root
        EXPECT_EQ(ReadBytes(Data / "P.ini"), "Old=1\r\n");
    }
}

TEST_F(SaveLoadFailure, FileTheUserMayNotWriteIsNotReplaced) {
    WriteBytes(Data / "P.ini", "Old=1\r\n");
    ::chmod((Data / "P.ini").c_str(), 0644); // root's file in a folder that nobody may write
    // Without root the tool runs as the file's owner, whom 0644 would allow to write, so the write
    // bit has to go. Data stays 0777, so the folder itself would permit a replacement.
    if (::geteuid() != 0)
        ::chmod((Data / "P.ini").c_str(), 0444);
    Lines out = RunTool({"save", Data, "P.ini", "0", "New=2"}, true);
    EXPECT_EQ(out, (Lines{CreateError(Data / "P.ini"), "New=2"}));
    EXPECT_EQ(ReadBytes(Data / "P.ini"), "Old=1\r\n");
    EXPECT_EQ(Entries(Data), (std::vector<std::string>{"P.ini"}));
}

TEST_F(SaveLoadFailure, FolderNotWritable) {
    for (bool exists : {true, false}) {
        ::chmod(Data.c_str(), 0777);
        // The round before left the folder at 0555, so it has to be writable again before the file
        // can be removed. The file gets 0666 so that only the folder stands in the way of the
        // save.
        fs::remove(Data / "P.ini");
        if (exists) {
            WriteBytes(Data / "P.ini", "Old=1\r\n");
            ::chmod((Data / "P.ini").c_str(), 0666);
        }
        ::chmod(Data.c_str(), 0555);
        Lines out = RunTool({"save", Data, "P.ini", "0", "New=2"}, true);
        EXPECT_EQ(out, (Lines{CreateError(Data / "P.ini"), "New=2"}));
        EXPECT_EQ(Entries(Data),
                  exists ? std::vector<std::string>{"P.ini"} : std::vector<std::string>{});
        if (exists) {
            EXPECT_EQ(ReadBytes(Data / "P.ini"), "Old=1\r\n");
        }
    }
}

// A file-size limit makes the kernel cut the write short; nothing may pass for saved.
TEST_F(SaveLoadFailure, ShortWriteLeavesTheOldFile) {
    // These are 10 + 9 = 19 bytes. A limit of 18 must fail and leave the old file; a limit of 19
    // fits exactly and must succeed.
    const std::string newBytes = "Left=193\r\nTop=126\r\n";
    struct Row {
        long Limit;
        std::string Outcome, OnDisk;
    } rows[] = {
        {static_cast<long>(newBytes.size()) - 1,
         "EWriteError: " + Utf8ToAnsi("ストリームへの書き込みエラー"), "Old=1\r\n"},
        {static_cast<long>(newBytes.size()), "ok", newBytes},
    };
    for (const Row& r : rows) {
        WriteBytes(Data / "P.ini", "Old=1\r\n");
        // The limit binds root too, so no change of user is needed. The tool prints into a pipe,
        // which a file-size limit does not affect.
        Lines out =
            RunTool({"save", Data, "P.ini", std::to_string(r.Limit), "Left=193", "Top=126"}, false);
        EXPECT_EQ(out, (Lines{r.Outcome, "Left=193", "Top=126"})) << r.Limit;
        EXPECT_EQ(ReadBytes(Data / "P.ini"), r.OnDisk) << r.Limit;
        EXPECT_EQ(Entries(Data), (std::vector<std::string>{"P.ini"})) << r.Limit;
    }
}

TEST_F(SaveLoadFailure, SymbolicLinkKeepsItsLink) {
    fs::create_directory(Data / "real");
    struct Row {
        const char* Target; // as the link holds it
        fs::path Resolved;  // the file that must receive the bytes
        bool TargetExists;
    } rows[] = {
        {"real/target.ini", Data / "real" / "target.ini", true},
        {"real/new.ini", Data / "real" / "new.ini", false},
        {"", Data / "real" / "abs.ini", true}, // absolute: filled in below
    };
    for (Row& r : rows) {
        // A relative target counts from the link's own folder, Data. The row with an empty Target
        // uses the full path in Resolved instead.
        std::string target = *r.Target ? r.Target : r.Resolved.string();
        if (r.TargetExists)
            WriteBytes(r.Resolved, "Old=1\r\n");
        // Removes the link of the round before, not the file it leads to.
        fs::remove(Data / "P.ini");
        fs::create_symlink(target, Data / "P.ini");
        TParameter p(nullptr);
        Bind(p, "P.ini", {"New=2"});
        p.Save();
        // A rename onto P.ini itself would leave a plain file here and the old bytes in the
        // target, so the save has to follow the link, even to a target that does not exist yet.
        EXPECT_TRUE(fs::is_symlink(Data / "P.ini")) << target;
        EXPECT_EQ(fs::read_symlink(Data / "P.ini"), target);
        EXPECT_EQ(ReadBytes(r.Resolved), "New=2\r\n") << target;
    }
    EXPECT_EQ(Entries(Data / "real"),
              (std::vector<std::string>{"abs.ini", "new.ini", "target.ini"}));
}

TEST_F(SaveLoadFailure, ModeAndOwnerAreKept) {
    WriteBytes(Data / "P.ini", "Old=1\r\n");
    ::chmod((Data / "P.ini").c_str(), 0640);
    bool root = ::geteuid() == 0;
    // Only root may give a file to another user, so other runs check just the bytes and the mode.
    if (root) {
        ASSERT_EQ(::chown((Data / "P.ini").c_str(), NobodyUid, NogroupGid), 0);
    }
    TParameter p(nullptr);
    Bind(p, "P.ini", {"New=2"});
    p.Save();
    EXPECT_EQ(ReadBytes(Data / "P.ini"), "New=2\r\n");
    EXPECT_EQ(ModeOf(Data / "P.ini"), 0640u);
    struct stat info {};
    ::stat((Data / "P.ini").c_str(), &info);
    if (root) {
        EXPECT_EQ(std::pair(info.st_uid, info.st_gid), std::pair(NobodyUid, NogroupGid));
    }

    // A new file gets the mode any program creating it would: 0666 less the umask.
    mode_t mask = ::umask(022);
    // The umask belongs to the whole process, so it is fixed at 022 for this save and put back
    // straight after: 0666 without 022 is 0644.
    p.SetFileName("Q.ini");
    p.Save();
    ::umask(mask);
    EXPECT_EQ(ModeOf(Data / "Q.ini"), 0644u);
    EXPECT_EQ(Entries(Data), (std::vector<std::string>{"P.ini", "Q.ini"}));
}

} // namespace
