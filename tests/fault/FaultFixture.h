// What the fault tests share: a fresh folder per test, the store's lines in the file's form, and
// one way to run the tool (ParamFileTool.cpp) in a process of its own, as this user or as nobody.
#pragma once

#include "common/ChildProcess.h"
#include "common/TestFiles.h"

#include "plimo/store/Param.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plimo;

extern char** environ;

namespace fault {

using namespace testfiles;

constexpr uid_t NobodyUid = 65534;
constexpr gid_t NogroupGid = 65534;

// The lines as the file holds them.
inline std::string Text(const TParameter& P) {
    std::string text;
    for (int i = 0; i < P.GetCount(); ++i)
        text.append(P.Strings(i)).append("\r\n");
    return text;
}

// Count lines Key<i>=<Tag><i>, so stores of different tags differ all through.
inline void Fill(TParameter& P, int Count, const std::string& Tag) {
    for (int i = 0; i < Count; ++i)
        P.Add("Key" + std::to_string(i) + "=" + Tag + std::to_string(i));
}

inline void Bind(TParameter& P, const fs::path& File) {
    P.SetDir(File.parent_path().string());
    P.SetFileName(File.filename().string());
}

inline mode_t ModeOf(const fs::path& Path) {
    struct stat info {};
    EXPECT_EQ(::stat(Path.c_str(), &info), 0) << Path;
    return info.st_mode & 07777;
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Folder.Path();
        ASSERT_FALSE(Root.empty());
    }

    // Why nothing can run as nobody here, or empty when it can; then Root is open to nobody
    // and holds a copy of the tool that nobody may run, wherever the build folder is.
    std::string NobodyUnavailable() {
        if (::geteuid() != 0)
            return "needs root to run the tool as nobody";
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            return "setpriv (util-linux) is not installed";
        if (!fs::exists(Root / "bin")) {
            if (!Folder.OpenTo(NobodyUid))
                return "the system's temporary folder is closed to other users";
            fs::create_directory(Root / "bin");
            fs::copy_file(PARAM_FILE_TOOL, Root / "bin" / "ParamFileTool");
            ::chmod((Root / "bin").c_str(), 0755);
            ::chmod((Root / "bin" / "ParamFileTool").c_str(), 0755);
        }
        return {};
    }

    // The tool's command line; as nobody (only in groups Groups, "" for none) when asked, which
    // needs NobodyUnavailable() to be empty first.
    std::vector<std::string> Tool(std::vector<std::string> Args, bool AsNobody = false,
                                  const std::string& Groups = "") {
        std::vector<std::string> argv;
        if (AsNobody)
            argv = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                    Groups.empty() ? "--clear-groups" : "--groups=" + Groups,
                    (Root / "bin" / "ParamFileTool").string()};
        else
            argv = {PARAM_FILE_TOOL};
        argv.insert(argv.end(), Args.begin(), Args.end());
        return argv;
    }

    // Runs the tool to its end: its outcome line ("ok" or "<class>: <message>"). A failure
    // must leave the lines in memory as they were, and so must a save.
    std::string RunTool(std::vector<std::string> Args, bool AsNobody = false,
                        const std::string& Groups = "") {
        std::string out = TChild(Tool(std::move(Args), AsNobody, Groups)).Finish();
        std::size_t end = out.find('\n');
        EXPECT_EQ(end == std::string::npos ? "" : out.substr(end + 1), "lines kept") << out;
        return out.substr(0, end);
    }

    TempFolder Folder;
    fs::path Root;
};

// "EWriteError" of "EWriteError: ...".
inline std::string ClassOf(const std::string& Outcome) {
    return Outcome.substr(0, Outcome.find(':'));
}

inline std::string CreateError(const fs::path& Path) {
    return "EFCreateError: " + Utf8ToAnsi("ファイル " + Path.string() + " を作成できません");
}

} // namespace fault
