// Retried for the calls that a signal may interrupt, TFd: an open file descriptor that closes
// itself, and the steps of a walk down a path on folder descriptors, for the library's POSIX
// sources. Inner working of the library: not installed, nothing of it exported.
#pragma once

#include <cerrno>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace plimo {

// Calls Call again for as long as a signal interrupts it: under a handler installed without
// SA_RESTART, a file system that answers signals (FUSE, NFS) fails with EINTR calls that
// never do so on a local disk. Not for close, which on Linux has let go of the descriptor even
// then: closing it again could close another thread's new one.
template <class TCall> auto Retried(const TCall& Call) -> decltype(Call()) {
    for (;;) {
        auto result = Call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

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

// The folder a walk down Path starts from: the root for an absolute path, else the current one.
inline TFd StartFolder(std::string_view Path) noexcept {
    return TFd(Retried([&] {
        return ::open(!Path.empty() && Path[0] == '/' ? "/" : ".",
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
    }));
}

// Steps from Folder into its part Part, with the open's Flags besides (O_NOFOLLOW, say). False,
// with the open's errno, when that is no folder.
inline bool Enter(TFd& Folder, const char* Part, int Flags = 0) noexcept {
    TFd next(Retried(
        [&] { return ::openat(Folder.Get(), Part, O_PATH | O_DIRECTORY | O_CLOEXEC | Flags); }));
    const int error = errno;
    Folder = std::move(next);
    errno = error;
    return Folder.Valid();
}

} // namespace plimo
