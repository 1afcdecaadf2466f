// TFd: an open file descriptor that closes itself, for the library's POSIX sources. Inner
// working of the library: not installed, nothing of it exported.
#pragma once

#include <unistd.h>

namespace plimo {

class TFd {
public:
    explicit TFd(int Fd = -1) noexcept : FFd(Fd) {}
    TFd(TFd&& Other) noexcept : FFd(Other.Release()) {}
    TFd& operator=(TFd&& Other) noexcept {
        Reset(Other.Release());
        return *this;
    }
    ~TFd() { Reset(); }
    int Get() const noexcept { return FFd; }
    bool Valid() const noexcept { return FFd >= 0; }
    // Closes what it holds and holds Fd instead. A close of a descriptor that was only read
    // or examined cannot lose data; the save checks its own flushes before it lets go.
    void Reset(int Fd = -1) noexcept {
        if (FFd >= 0)
            (void)::close(FFd);
        FFd = Fd;
    }
    int Release() noexcept {
        int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

} // namespace plimo
