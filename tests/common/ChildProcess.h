// TChild: a program run in a process of its own, its standard input on a pipe and its output
// read back, for the tests that need another program beside them (POSIX only).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testfiles {

// A process with its standard input on a pipe and its output (both streams) read back.
class TChild {
public:
    explicit TChild(std::vector<std::string> Argv) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<char*> raw;
        for (auto& a : Argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        int spawned = ::posix_spawnp(&FPid, raw[0], &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
        if (spawned != 0)
            FPid = -1;
        EXPECT_EQ(spawned, 0) << Argv[0];
    }
    ~TChild() { Finish(); }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Its next line of output, without the line end.
    std::string ReadLine() {
        std::string line = std::move(FPending);
        FPending.clear();
        char c;
        while (FOut >= 0 && ::read(FOut, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Its next line, or nothing when no whole line came within Milliseconds (what came of it is
    // kept for the next read).
    std::optional<std::string> ReadLineWithin(int Milliseconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
        char c;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd out{FOut, POLLIN, 0};
            if (FOut < 0 || left.count() <= 0 ||
                ::poll(&out, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            if (::read(FOut, &c, 1) != 1)
                return std::nullopt;
            if (c == '\n')
                break;
            FPending += c;
        }
        std::string line = std::move(FPending);
        FPending.clear();
        return line;
    }
    // Writes Bytes to its input.
    void Send(std::string_view Bytes) {
        if (FIn >= 0)
            (void)!::write(FIn, Bytes.data(), Bytes.size());
    }

    // Ends its input.
    void EndInput() {
        if (FIn >= 0)
            ::close(FIn);
        FIn = -1;
    }

    // Ends its input, reads all it wrote and waits for it; its output without the last line end,
    // or empty when it failed.
    std::string Finish() {
        if (FIn >= 0)
            ::close(FIn);
        FIn = -1;
        std::string text = std::move(FPending);
        char buffer[4096];
        for (ssize_t n; FOut >= 0 && (n = ::read(FOut, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        if (FOut >= 0)
            ::close(FOut);
        FOut = -1;
        if (FPid > 0) {
            int status = 0;
            ::waitpid(FPid, &status, 0);
            FPid = -1;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        }
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

private:
    pid_t FPid = -1;
    int FIn = -1, FOut = -1;
    std::string FPending; // the start of a line that ReadLineWithin did not see end
};

} // namespace testfiles
