// The system's reason for a failed file operation: in the user's language for a person to read,
// while what() keeps the process's own ("C") locale.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The probe's output, run with only the environment given.
std::string RunProbe(std::vector<std::string> Environment) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = ERROR_REASON_PROBE, code = std::to_string(EACCES);
    std::vector<char*> argv{program.data(), code.data(), nullptr};
    std::vector<char*> envp;
    for (std::string& e : Environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    std::array<char, 4096> buffer;
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buffer.data(), buffer.size())) > 0)
        out.append(buffer.data(), static_cast<std::size_t>(n));
    close(fds[0]);
    if (rc == 0)
        waitpid(pid, nullptr, 0);
    return out;
}

TEST(StreamErrorReason, IsInTheUsersLanguageAndWhatInTheProcesss) {
    // Japanese texts of the C library, and a Japanese locale of our own to read them with.
    if (!std::filesystem::exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo"))
        GTEST_SKIP() << "the C library's Japanese texts are not installed (libc-l10n)";
    char pattern[] = "/tmp/plimo-locale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string locales = pattern;
    const std::string make = "localedef -i ja_JP -f UTF-8 " + locales + "/ja_JP.UTF-8 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::filesystem::remove_all(locales);
        GTEST_SKIP() << "localedef cannot make ja_JP.UTF-8 (the locales package)";
    }
    const std::string english = std::string("what:cannot create: /f.ini: ") + std::strerror(EACCES);
    const struct {
        std::vector<std::string> Environment;
        std::string Reason;
    } cases[] = {
        {{"LOCPATH=" + locales, "LANG=ja_JP.UTF-8"}, "許可がありません"},
        {{"LOCPATH=" + locales, "LANG=C", "LC_MESSAGES=ja_JP.UTF-8"}, "許可がありません"},
        {{"LOCPATH=" + locales, "LANG=ja_JP.UTF-8", "LC_ALL=C"}, std::strerror(EACCES)},
        {{}, std::strerror(EACCES)},
        // A language the system does not have: the C library's own texts.
        {{"LANG=xx_XX.UTF-8"}, std::strerror(EACCES)},
    };
    for (const auto& c : cases) {
        std::string out = RunProbe(c.Environment);
        EXPECT_EQ(out, "reason:" + c.Reason + "\n" + english + "\n")
            << (c.Environment.empty() ? "" : c.Environment.back());
    }
    std::filesystem::remove_all(locales);
}

} // namespace
