// Failures on real files, in one table: each raises the class it should, its what() says in
// English what failed, the file and the system's reason, its ErrorCode() is the errno, and the old
// file and the lines stay as they were. Each case runs in a child process: as nobody where root
// would not be refused, or in a mount namespace of its own for a full disk.
#include "plimo/store/Param.h"

#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plimo;
using testfiles::TempFolder;
using testfiles::fs::path;

// An allocation that cannot be had fails as it does without the sanitizer, instead of ending
// the program: the store must handle it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

constexpr uid_t Nobody = 65534;
const std::string OldBytes = "Old=1\r\n";

enum class TRunAs { Self, Nobody, OwnMounts };

struct FailureCase {
    const char* What;
    // Makes what the case needs in Folder; the file the store is bound to.
    std::function<std::string(const TempFolder& Folder, bool AsNobody)> Prepare;
    TRunAs RunAs;
    std::function<void(TParameter&)> Fails;
    const char* Class;
    int Code;            // ErrorCode(), 0 for an error that is not a file's
    std::string Message; // in UTF-8, %F for the file
    std::string Said;    // what(), in English, %F for the file
};

// What stands at File: its bytes, or that it is a folder or nothing; for a file too big to
// read here, its size and modification time.
std::string StateOf(const std::string& File) {
    std::error_code ignored;
    if (testfiles::fs::is_directory(File, ignored))
        return "(a folder)";
    if (!testfiles::fs::exists(File, ignored))
        return "(nothing)";
    struct stat info {};
    if (::stat(File.c_str(), &info) == 0 && info.st_size > (off_t{1} << 20))
        return "(" + std::to_string(info.st_size) + " bytes, modified " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
               ")";
    return testfiles::ReadBytes(File);
}

std::string Replace(std::string S, const std::string& File) {
    std::size_t at = S.find("%F");
    return at == std::string::npos ? S : S.replace(at, 2, File);
}

// A store bound to File holding 4,000 lines: more than a small disk takes.
void Bind(TParameter& P, const std::string& File) {
    P.SetFullName(File);
    for (int i = 0; i < 4000; ++i)
        P.Add("Key" + std::to_string(i) + "=some value that takes room");
}

void Save(TParameter& P) {
    P.Save();
}

const FailureCase FailureCases[] = {
    {"missing folder", [](const TempFolder& F, bool) { return F.File("gone") + "/P.ini"; },
     TRunAs::Self, Save, "EFCreateError", ENOENT, "ファイル %F を作成できません",
     "Cannot create the file %F: No such file or directory."},
    {"read-only file",
     [](const TempFolder& F, bool) {
         testfiles::WriteBytes(F.File("P.ini"), OldBytes);
         ::chmod(F.File("P.ini").c_str(), 0444);
         return F.File("P.ini");
     },
     TRunAs::Self, Save, "EFCreateError", EACCES, "ファイル %F を作成できません",
     "Cannot create the file %F: Permission denied."},
    {"unwritable folder",
     [](const TempFolder& F, bool AsNobody) {
         testfiles::WriteBytes(F.File("P.ini"), OldBytes);
         if (AsNobody) {
             (void)!::chown(F.File("P.ini").c_str(), Nobody, static_cast<gid_t>(-1));
             if (!F.OpenTo(Nobody)) // nobody's, mode 0500
                 return std::string();
         } else {
             ::chmod(F.Path().c_str(), 0500);
         }
         return F.File("P.ini");
     },
     TRunAs::Nobody, Save, "EFCreateError", EACCES, "ファイル %F を作成できません",
     "Cannot create the file %F: Permission denied."},
    {"writable file of another user",
     [](const TempFolder& F, bool AsNobody) {
         // root's file, which nobody may write, in a folder of nobody's
         if (!AsNobody || !F.OpenTo(Nobody))
             return std::string();
         testfiles::WriteBytes(F.File("P.ini"), OldBytes);
         ::chmod(F.File("P.ini").c_str(), 0666);
         ::chmod(F.Path().c_str(), 0700);
         return F.File("P.ini");
     },
     TRunAs::Nobody, Save, "EFCreateError", EPERM, "ファイル %F を作成できません",
     "Cannot create the file %F: the file belongs to root (user 0), and a save that replaced "
     "it would make it yours; only its owner or root may save it (Operation not permitted)."},
    {"a folder in the file's place",
     [](const TempFolder& F, bool) {
         ::mkdir(F.File("P.ini").c_str(), 0700);
         return F.File("P.ini");
     },
     TRunAs::Self, Save, "EFCreateError", EISDIR, "ファイル %F を作成できません",
     "Cannot create the file %F: Is a directory."},
    {"full disk", [](const TempFolder& F, bool) { return F.File("disk") + "/P.ini"; },
     TRunAs::OwnMounts, Save, "EWriteError", ENOSPC, "ストリームへの書き込みエラー",
     "Cannot write the file %F: No space left on device."},
    {"unreadable file",
     [](const TempFolder& F, bool AsNobody) {
         testfiles::WriteBytes(F.File("P.ini"), OldBytes);
         ::chmod(F.File("P.ini").c_str(), 0200);
         if (AsNobody) {
             (void)!::chown(F.File("P.ini").c_str(), Nobody, static_cast<gid_t>(-1));
             if (!F.OpenTo(Nobody))
                 return std::string();
         }
         return F.File("P.ini");
     },
     TRunAs::Nobody, [](TParameter& P) { P.Load(); }, "EFOpenError", EACCES,
     "ファイル %F は開けません", "Cannot open the file %F: Permission denied."},
    // A sparse file far larger than any memory: no line of it can be held.
    {"a file larger than memory",
     [](const TempFolder& F, bool) {
         testfiles::WriteBytes(F.File("P.ini"), OldBytes);
         int fd = ::open(F.File("P.ini").c_str(), O_WRONLY | O_CLOEXEC);
         bool grown = fd >= 0 && (::ftruncate(fd, off_t{4} << 40) == 0 ||
                                  ::ftruncate(fd, off_t{100} << 30) == 0);
         if (fd >= 0)
             ::close(fd);
         return grown ? F.File("P.ini") : std::string();
     },
     TRunAs::Self, [](TParameter& P) { P.Load(); }, "EFOpenError", ENOMEM,
     "ファイル %F は開けません", "Cannot open the file %F: Cannot allocate memory."},
    {"a name holding =",
     [](const TempFolder& F, bool) {
         testfiles::WriteBytes(F.File("P.ini"), OldBytes);
         return F.File("P.ini");
     },
     TRunAs::Self, [](TParameter& P) { P.WriteText("a=b", "1"); }, "EInvalidValue", 0,
     "Name 'a=b' cannot be stored: it holds \"=\", which ends a name in the file.",
     "Name 'a=b' cannot be stored: it holds \"=\", which ends a name in the file."},
};

struct TOutcome {
    std::string Skip; // why the case cannot run here
    std::string Class, What, Message, FileName;
    int Code = -1;
    bool LinesKept = false, OldKept = false;
};

// The case's failure as the child saw it, in the form the parent reads back.
std::string RunCase(const FailureCase& C, const std::string& File) {
    TParameter p;
    Bind(p, File);
    const int count = p.GetCount();
    auto report = [&](const char* Class, const Exception& E, const EStreamError* S) {
        return std::string(Class) + "\n" + E.what() + "\n" + E.Message() + "\n" +
               (S ? S->FileName() : "") + "\n" + std::to_string(S ? S->ErrorCode() : 0) + "\n" +
               (p.GetCount() == count ? "kept" : "changed") + "\n";
    };
    try {
        C.Fails(p);
        return "nothing raised\n";
    } catch (const EFOpenError& e) {
        return report("EFOpenError", e, &e);
    } catch (const EFCreateError& e) {
        return report("EFCreateError", e, &e);
    } catch (const EWriteError& e) {
        return report("EWriteError", e, &e);
    } catch (const EInvalidValue& e) {
        return report("EInvalidValue", e, nullptr);
    } catch (const Exception& e) {
        return report("Exception", e, nullptr);
    }
}

// Writes Text into the file at Path; false when it cannot.
bool Put(const char* Path, const std::string& Text) {
    int fd = ::open(Path, O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::write(fd, Text.data(), Text.size()) == static_cast<ssize_t>(Text.size());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A mount namespace of the child's own: root's, or else inside a user namespace of its own in
// which the child keeps its user and group.
bool OwnMountNamespace() {
    if (::geteuid() == 0)
        return ::unshare(CLONE_NEWNS) == 0;
    const std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && Put("/proc/self/setgroups", "deny") &&
           Put("/proc/self/uid_map", uid + " " + uid + " 1") &&
           Put("/proc/self/gid_map", gid + " " + gid + " 1");
}

// Why the child cannot have a 64 KiB disk of its own at Dir, or empty once it has.
std::string MountSmallDisk(const std::string& Dir) {
    if (!OwnMountNamespace())
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mkdir(Dir.c_str(), 0700) != 0 ||
        ::mount("plimo-test", Dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return std::string("mounting a 64 KiB tmpfs is not allowed here: ") + std::strerror(errno);
    testfiles::WriteBytes(Dir + "/P.ini", OldBytes);
    return {};
}

// Runs the case in a child process and reads back what it saw.
TOutcome RunInChild(const FailureCase& C, const std::string& File, bool AsNobody) {
    int pipe[2];
    TOutcome o;
    if (::pipe(pipe) != 0) {
        o.Class = "no pipe";
        return o;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        std::string out;
        if (C.RunAs == TRunAs::OwnMounts)
            out = MountSmallDisk(path(File).parent_path());
        if (!out.empty()) {
            out = "skip\n" + out + "\n";
        } else if (AsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 ||
                                ::setuid(Nobody) != 0)) {
            out = std::string("skip\ncannot become nobody: ") + std::strerror(errno) + "\n";
        } else {
            // The old file as the child sees it, inside its own mounts too.
            const std::string before = StateOf(File);
            out = RunCase(C, File);
            out += StateOf(File) == before ? "same\n" : "differs\n";
        }
        (void)!::write(pipe[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    if (lines.size() == 2 && lines[0] == "skip") {
        o.Skip = lines[1];
    } else if (lines.size() != 7) {
        o.Class = "child said: " + text;
    } else {
        o.Class = lines[0];
        o.What = lines[1];
        o.Message = lines[2];
        o.FileName = lines[3];
        o.Code = std::stoi(lines[4]);
        o.LinesKept = lines[5] == "kept";
        o.OldKept = lines[6] == "same";
    }
    return o;
}

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, SaysWhyAndChangesNothing) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const bool asNobody = c.RunAs == TRunAs::Nobody && ::geteuid() == 0;
    const std::string file = c.Prepare(folder, asNobody);
    if (file.empty())
        GTEST_SKIP() << "the system's temporary folder is closed to other users";
    const std::string before = StateOf(file);
    TOutcome o = RunInChild(c, file, asNobody);
    if (!o.Skip.empty())
        GTEST_SKIP() << o.Skip;
    EXPECT_EQ(o.Class, c.Class);
    const std::string message = Replace(c.Message, file);
    EXPECT_EQ(o.Message, Utf8ToAnsi(message));
    EXPECT_EQ(o.What, Replace(c.Said, file));
    EXPECT_EQ(o.Code, c.Code);
    EXPECT_EQ(o.FileName, c.Code ? file : "");
    EXPECT_TRUE(o.LinesKept) << "the lines changed";
    EXPECT_TRUE(o.OldKept) << "the old file changed, as the case saw it";
    EXPECT_EQ(StateOf(file), before) << "the old file changed";
}

INSTANTIATE_TEST_SUITE_P(Files, FailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto& Info) {
                             std::string name;
                             for (const char* c = Info.param.What; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
