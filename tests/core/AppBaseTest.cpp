/*
 * The tests check that the global Application pointer follows the life of a TCustomApplication,
 * and that ExeName gives the running program's path in the program's own code page. For the latter
 * a probe program is copied into folders with telling names, RunCopy starts each copy and reads
 * its answer through a pipe, and the answer is compared with the row's expected line.
 */
#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/Files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace plimo;

namespace {

TEST(TCustomApplication, IsTheApplicationWhileItLives) {
    ASSERT_EQ(Application, nullptr);
    {
        TCustomApplication app;
        EXPECT_EQ(Application, &app);
        EXPECT_EQ(app.ExeName(),
                  FromNativePath(std::filesystem::read_symlink("/proc/self/exe").string()));
    }
    EXPECT_EQ(Application, nullptr);
}

// Gives the probe's answer from its "ok:" or "error:" up to the line end; any other outcome comes
// back as text too, so that the caller's comparison fails and shows it.
std::string RunCopy(const std::string& Program) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv{const_cast<char*>(Program.c_str()), nullptr};
    std::vector<char*> envp{nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before reading: while it stays open, read never reports the
    // end and the loop hangs.
    close(fds[1]);
    std::string out;
    std::array<char, 4096> buffer;
    ssize_t n;
    // A failed spawn skips the loop and the wait, as there is no child to read from or reap.
    while (rc == 0 && (n = read(fds[0], buffer.data(), buffer.size())) > 0)
        out.append(buffer.data(), static_cast<std::size_t>(n));
    close(fds[0]);
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    // With "x\nok:/a\n" the key is at 2 and the line end at 7, so five characters, "ok:/a", are
    // returned. Without a line end the length is huge and substr stops at the text's end.
    for (const char* key : {"ok:", "error:"}) {
        std::size_t at = out.find(key);
        if (at != std::string::npos)
            return out.substr(at, out.find('\n', at) - at);
    }
    return "no answer: " + out;
}

TEST(TCustomApplication, ExeNameOfACopy) {
    char pattern[] = "/tmp/plimo-exe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path root = pattern;
    const std::filesystem::path probe = EXE_NAME_PROBE;
    struct Row {
        const char* Folder;
        std::string Expected;
    };
    // Code page 932 holds ソ, whose second byte is 0x5C, the backslash, so a bytewise path split
    // would break there. It has no 😀, so that row expects an error.
    const Row rows[] = {
        {"ソ表", "ok:" + (root / "ソ表" / "exe_name_probe").string()},
        {"絵😀", "error:The executable's path cannot be held in code page 932."},
    };
    for (const Row& row : rows) {
        const auto folder = root / row.Folder;
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(probe, folder / "exe_name_probe");
        EXPECT_EQ(RunCopy((folder / "exe_name_probe").string()), row.Expected) << row.Folder;
    }
    std::filesystem::remove_all(root);
}

} // namespace
