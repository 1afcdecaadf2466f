// Lets a number of threads start their work at once.
#pragma once

#include <atomic>
#include <thread>

namespace testfiles {

// Not std::latch: built with MinGW-w64, its wait (libstdc++'s atomic wait, which has no futex
// there) now and then misses the last arrival and never returns, and the test hangs. The wait
// here is a brief spin, as long as the threads take to start.
class TStartLine {
public:
    explicit TStartLine(int Threads) noexcept : FLeft(Threads) {}
    void ArriveAndWait() noexcept {
        FLeft.fetch_sub(1);
        while (FLeft.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> FLeft;
};

} // namespace testfiles
