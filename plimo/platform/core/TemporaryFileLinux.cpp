// The save's new file on Linux: made unnamed where the file system allows, otherwise under a
// temporary name, and named in the folder only once it is complete.
#include "plimo/platform/core/internal/OpenSaveLinux.h"

#include "plimo/platform/core/internal/PathWalk.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace plimo {

static_assert(native::MaxName == NAME_MAX);

bool native::SameName(TNameView A, TNameView B) noexcept {
    return A == B;
}

bool native::NameRandomBytes(unsigned char* P, std::size_t N) noexcept {
    return ::getrandom(P, N, GRND_NONBLOCK) == static_cast<ssize_t>(N);
}

namespace {

// Makes the new file unnamed: it can't be opened at all meanwhile. 0, -1 where the file system
// has no unnamed files, or an errno value.
int MakeUnnamed(save::TOpenSave& S) {
    // A new file may get at once what any program creating it would.
    int fd = Retried([&] {
        return ::openat(S.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC,
                        S.Exists ? 0600 : 0666);
    });
    int error = errno;
    S.File.Reset(fd);
    if (fd >= 0) {
        (void)Retried([&] { return ::flock(fd, LOCK_SH | LOCK_NB); });
        return 0;
    }
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL ? -1 : error;
}

// An exclusive create under a temporary name, 0600 from the start, so that nobody else can open
// or lock it; it gets its mode at Commit. 0 or an errno value.
int MakeNamed(save::TOpenSave& S) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = native::TemporaryName(S.Name);
        int fd = Retried([&] {
            return ::openat(S.Folder.Get(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        int error = errno;
        S.File.Reset(fd);
        if (fd < 0) {
            if (error != EEXIST)
                return error;
            continue;
        }
        // Until locked, another save may take it for stale and remove it: then make another. A
        // file system without locks (some NFS set-ups) has no stale files removed either.
        bool held = Retried([&] { return ::flock(S.File.Get(), LOCK_SH | LOCK_NB); }) == 0 ||
                    errno != EWOULDBLOCK;
        bool named = save::OwnsName(S, name);
        if (held && named) {
            S.Named = std::move(name);
            return 0;
        }
        if (named) // an attempt of ours: it goes at once
            RemoveAt(S.Folder.Get(), name.c_str());
        S.File.Reset();
    }
    return EEXIST;
}

} // namespace

int save::MakeNewFile(TOpenSave& S) {
    // Without /proc (a bare chroot) an unnamed file can be named later only by a privileged
    // saver, or on Linux 6.10 and later.
    if (::geteuid() == 0 || ::access("/proc/self/fd", F_OK) == 0) {
        if (int error = MakeUnnamed(S); error >= 0)
            return error;
    }
    return MakeNamed(S);
}

// Through /proc, since linking a descriptor directly needs a privilege that ordinary users lack.
bool save::LinkAs(const TOpenSave& S, const std::string& Name) noexcept {
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", S.File.Get());
    if (Retried([&] {
            return ::linkat(AT_FDCWD, proc, S.Folder.Get(), Name.c_str(), AT_SYMLINK_FOLLOW);
        }) == 0)
        return true;
    return errno == ENOENT &&
           Retried([&] {
               return ::linkat(S.File.Get(), "", S.Folder.Get(), Name.c_str(), AT_EMPTY_PATH);
           }) == 0;
}

int save::NameTemporarily(TOpenSave& S) {
    for (int attempt = 0; S.Named.empty(); ++attempt) {
        std::string name = native::TemporaryName(S.Name);
        if (LinkAs(S, name))
            S.Named = std::move(name);
        else if (errno != EEXIST || attempt >= 100)
            return errno;
    }
    return 0;
}

bool save::OwnsName(const TOpenSave& S, const std::string& Name) noexcept {
    struct stat named {
    }, mine{};
    return StatAt(S.Folder.Get(), Name.c_str(), &named) == 0 &&
           Retried([&] { return ::fstat(S.File.Get(), &mine); }) == 0 && SameFile(named, mine);
}

} // namespace plimo
