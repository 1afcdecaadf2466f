// A stamp can miss a change: two writes within one tick of a coarse clock (a second on ext2,
// some milliseconds on ext4) leave the same size and times. A change after the tick of the
// stamp's change time cannot: only a file changed moments before it was read needs its bytes.
#include "plimo/platform/core/FileSnapshot.h"

#include "plimo/platform/core/KeyedHash.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plimo {

namespace {

// Longer than any file system's tick, and than the skew of a clock on a network.
constexpr std::int64_t RecentSeconds = 3;

// The folder that names are looked up in: the current one, or a descriptor that goes with it.
struct TFolder {
    int Fd = AT_FDCWD;
    TFolder() = default;
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    ~TFolder() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Where the last part of Path lies: the current folder and Path itself when the system takes
// it in one piece; otherwise a descriptor of its folder, reached a part at a time, and its name.
bool Place(const std::string& Path, TFolder& Folder, std::string& Name) {
    if (Path.size() < PATH_MAX) {
        Name = Path;
        return true;
    }
    std::size_t slash = Path.find_last_of('/');
    if (slash == std::string::npos) {
        errno = ENAMETOOLONG;
        return false;
    }
    Name = Path.substr(slash + 1);
    int fd = ::open(Path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t at = 0; fd >= 0 && at < slash;) {
        std::size_t end = Path.find('/', at);
        if (end == std::string::npos || end > slash)
            end = slash;
        if (end > at) {
            std::string part = Path.substr(at, end - at);
            int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            int error = errno;
            ::close(fd);
            fd = next;
            errno = error;
        }
        at = end + 1;
    }
    if (fd < 0)
        return false;
    Folder.Fd = fd;
    return true;
}

TFileStamp StampFrom(const struct stat& Info) noexcept {
    TFileStamp stamp;
    stamp.Exists = true;
    stamp.Regular = S_ISREG(Info.st_mode);
    stamp.Device = Info.st_dev;
    stamp.Inode = Info.st_ino;
    stamp.Size = Info.st_size;
    stamp.ModifiedSeconds = Info.st_mtim.tv_sec;
    stamp.ModifiedNanoseconds = Info.st_mtim.tv_nsec;
    stamp.ChangedSeconds = Info.st_ctim.tv_sec;
    stamp.ChangedNanoseconds = Info.st_ctim.tv_nsec;
    return stamp;
}

bool Recent(const TFileStamp& Stamp) noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Stamp.ChangedSeconds > static_cast<std::int64_t>(now.tv_sec) - RecentSeconds;
}

// The bytes of Fd before its first NUL, read from its start; false when a read fails.
bool ReadBeforeNul(int Fd, std::size_t Expected, std::string& Bytes) {
    Bytes.assign(Expected + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == Bytes.size())
            Bytes.resize(Bytes.size() * 2);
        ssize_t n = ::pread(Fd, Bytes.data() + size, Bytes.size() - size, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    Bytes.resize(size);
    if (std::size_t nul = Bytes.find('\0'); nul != std::string::npos)
        Bytes.resize(nul);
    return true;
}

} // namespace

int OpenRegularFile(const std::string& NativePath, bool& Found) {
    Found = false;
    TFolder folder;
    std::string name;
    struct stat info {};
    if (!Place(NativePath, folder, name) || ::fstatat(folder.Fd, name.c_str(), &info, 0) != 0) {
        // No such file, a file where a folder should be, links in a loop: no file. Anything
        // else may hide one.
        Found = errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
        return -1;
    }
    if (!S_ISREG(info.st_mode))
        return -1;
    Found = true;
    // A FIFO swapped in meanwhile must not block the open; the caller checks the descriptor.
    return ::openat(folder.Fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool StampOfFile(int Fd, TFileStamp& Stamp) noexcept {
    struct stat info {};
    if (::fstat(Fd, &info) != 0)
        return false;
    Stamp = StampFrom(info);
    return true;
}

void ChooseCheck(TFileSnapshot& Snapshot, std::string_view Bytes) {
    Snapshot.Bytes.clear();
    Snapshot.Digest = 0;
    if (static_cast<std::uint64_t>(Snapshot.Stamp.Size) <= SnapshotBytesUpTo &&
        Bytes.size() <= SnapshotBytesUpTo) {
        Snapshot.Check = TFileSnapshot::TCheck::Bytes;
        Snapshot.Bytes.assign(Bytes);
    } else if (Recent(Snapshot.Stamp)) {
        Snapshot.Check = TFileSnapshot::TCheck::Digest;
        TKeyedDigest digest;
        digest.Add(Bytes);
        Snapshot.Digest = digest.Value();
    } else {
        Snapshot.Check = TFileSnapshot::TCheck::Stamp;
    }
}

bool StillAsSeen(int Fd, const TFileSnapshot& Snapshot, bool Renamed) {
    TFileStamp now;
    if (!Snapshot.Stamp.Exists || !StampOfFile(Fd, now))
        return false;
    const TFileStamp& then = Snapshot.Stamp;
    if (now.Device != then.Device || now.Inode != then.Inode || now.Size != then.Size ||
        now.ModifiedSeconds != then.ModifiedSeconds ||
        now.ModifiedNanoseconds != then.ModifiedNanoseconds || !now.Regular)
        return false;
    if (!Renamed && (now.ChangedSeconds != then.ChangedSeconds ||
                     now.ChangedNanoseconds != then.ChangedNanoseconds))
        return false;
    if (Snapshot.Check == TFileSnapshot::TCheck::Stamp)
        return true;
    std::string bytes;
    if (!ReadBeforeNul(Fd, static_cast<std::size_t>(now.Size), bytes))
        return false;
    if (Snapshot.Check == TFileSnapshot::TCheck::Bytes)
        return bytes == Snapshot.Bytes;
    TKeyedDigest digest;
    digest.Add(bytes);
    return digest.Value() == Snapshot.Digest;
}

bool PathStillAsSeen(const std::string& NativePath, const TFileSnapshot& Snapshot) {
    bool found = false;
    int fd = OpenRegularFile(NativePath, found);
    if (fd < 0)
        return !found && !Snapshot.Stamp.Exists;
    bool same = StillAsSeen(fd, Snapshot, false);
    ::close(fd);
    return same;
}

} // namespace plimo
