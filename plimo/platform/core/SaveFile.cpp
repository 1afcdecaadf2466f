// TSaveFile over POSIX calls, not Qt: Qt 6.4's QSaveFile can report success after a failed
// flush. Every step works on the folder's descriptor, so a name swapped meanwhile is never
// followed.
#include "plimo/platform/core/SaveFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plimo {

namespace {

class TFd {
public:
    explicit TFd(int Fd = -1) noexcept : FFd(Fd) {}
    TFd(TFd&& Other) noexcept : FFd(Other.FFd) { Other.FFd = -1; }
    TFd& operator=(TFd&& Other) noexcept {
        Reset(Other.FFd);
        Other.FFd = -1;
        return *this;
    }
    ~TFd() { Reset(); }
    int Get() const noexcept { return FFd; }
    void Reset(int Fd = -1) noexcept {
        if (FFd >= 0)
            ::close(FFd);
        FFd = Fd;
    }

private:
    int FFd;
};

constexpr int MaxLinks = 40; // as the kernel's own limit
constexpr std::size_t Suffix = 8;

bool SameFile(const struct stat& A, const struct stat& B) noexcept {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Pushes the parts of Path so that the first comes off the back first. A path ending in "/"
// names a folder: a final "." says so.
void PushParts(std::vector<std::string>& Rest, std::string_view Path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < Path.size();) {
        std::size_t end = Path.find('/', at);
        if (end == std::string_view::npos)
            end = Path.size();
        if (end > at)
            parts.emplace_back(Path.substr(at, end - at));
        at = end + 1;
    }
    if (!Path.empty() && Path.back() == '/')
        parts.emplace_back(".");
    Rest.insert(Rest.end(), parts.rbegin(), parts.rend());
}

// A link is followed only when it is the saver's own or root's: anyone else who may write a
// folder on the way (a shared group's folder, /tmp, the folder of another user that root saves
// in) could have planted it to aim the save at a file of the saver's.
bool MayFollow(const struct stat& Link) noexcept {
    return Link.st_uid == ::geteuid() || Link.st_uid == 0;
}

// Whether the link at Name is still the one examined as Link, so that what ReadLink read is
// its target: a link cannot be changed, only replaced by another.
bool StillTheLink(int Folder, const std::string& Name, const struct stat& Link) noexcept {
    struct stat now {};
    return ::fstatat(Folder, Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(now.st_mode) && SameFile(now, Link) && now.st_uid == Link.st_uid;
}

bool ReadLink(int Folder, const std::string& Name, const struct stat& Link, std::string& Target) {
    Target.assign(static_cast<std::size_t>(Link.st_size > 0 ? Link.st_size : 255) + 1, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(Folder, Name.c_str(), Target.data(), Target.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < Target.size()) {
            Target.resize(static_cast<std::size_t>(n));
            return !Target.empty();
        }
        Target.resize(Target.size() * 2);
    }
}

std::string TemporaryPrefix(const std::string& Name) {
    // The name must fit the folder as well as the file's own name did: shorten the base.
    // Appended, not added up: GCC 12 at -O3 misreports "literal" + string as an overlap.
    std::string Prefix = ".";
    Prefix.append(Name, 0, NAME_MAX - Suffix - 2);
    return Prefix += '.';
}

bool IsTemporaryName(std::string_view Name, std::string_view Prefix) noexcept {
    if (Name.size() != Prefix.size() + Suffix || Name.substr(0, Prefix.size()) != Prefix)
        return false;
    for (char c : Name.substr(Prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::string TemporaryName(const std::string& Name) {
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[Suffix];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        static std::uint64_t counter = 0;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter;
        for (unsigned char& c : random) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            c = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string name = TemporaryPrefix(Name);
    for (unsigned char c : random)
        name += Letters[c % (sizeof Letters - 1)];
    return name;
}

bool WriteAll(int Fd, const char* P, std::size_t N, int& Error) noexcept {
    while (N > 0) {
        ssize_t n = ::write(Fd, P, N);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Error = errno;
            return false;
        }
        if (n == 0) {
            Error = EIO;
            return false;
        }
        P += n;
        N -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gives the unnamed file Fd the name Name in Folder. Through /proc, since linking a descriptor
// directly needs a privilege that ordinary users lack.
bool LinkAs(int Fd, int Folder, const std::string& Name) noexcept {
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd);
    if (::linkat(AT_FDCWD, proc, Folder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    return errno == ENOENT && ::linkat(Fd, "", Folder, Name.c_str(), AT_EMPTY_PATH) == 0;
}

} // namespace

struct TSaveFile::TState {
    TFd Folder;       // the folder of the file replaced (a path descriptor)
    TFd Listing;      // the same folder opened for reading, to list and flush it; -1 if it can't be
    std::string Name; // the file's name in Folder
    bool Exists = false;
    struct stat Old {};
    TFd OldFile;       // held so that no other save takes it for a stale temporary once it is one
    TFd OldRead;       // the same file for reading, where an expected snapshot keeps its bytes
    TFd File;          // the new file
    std::string Named; // the new file's temporary name, while it has one
};

// The state's steps live here, not in the class, so that the shared library exports none of them.
namespace {

using TState = TSaveFile::TState;

// Finds Path's file as the kernel would, following links only where it would. False, with errno,
// when there is no such place.
bool Resolve(TState& S, const std::string& Path) {
    std::vector<std::string> rest;
    PushParts(rest, Path);
    TFd folder(
        ::open(!Path.empty() && Path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return false;
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.back());
        rest.pop_back();
        bool last = rest.empty();
        if (part == "." || part == "..") {
            if (last) {
                errno = EISDIR;
                return false;
            }
            if (part == "..") {
                folder = TFd(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.Get() < 0)
                    return false;
            }
            continue;
        }
        struct stat info {};
        if (::fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last || errno != ENOENT)
                return false;
            S.Exists = false;
        } else if (S_ISLNK(info.st_mode)) {
            std::string target;
            if (++links > MaxLinks) {
                errno = ELOOP;
                return false;
            }
            if (!MayFollow(info)) {
                errno = EACCES;
                return false;
            }
            if (!ReadLink(folder.Get(), part, info, target))
                return false;
            if (!StillTheLink(folder.Get(), part, info)) {
                errno = EAGAIN; // swapped meanwhile: the target read may be another link's
                return false;
            }
            if (target[0] == '/') {
                folder = TFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.Get() < 0)
                    return false;
            }
            PushParts(rest, target);
            continue;
        } else if (last) {
            S.Exists = true;
            S.Old = info;
        } else {
            folder = TFd(::openat(folder.Get(), part.c_str(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.Get() < 0)
                return false;
            continue;
        }
        S.Folder = std::move(folder);
        S.Name = std::move(part);
        return true;
    }
    errno = ENOENT;
    return false;
}

bool OwnsName(const TState& S, const std::string& Temporary) noexcept {
    struct stat named {
    }, mine{};
    return ::fstatat(S.Folder.Get(), Temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(S.File.Get(), &mine) == 0 && SameFile(named, mine);
}

// A save holds a shared lock on its new file (and on the file it replaces) from before the file
// has a name until it is gone, so one that can be locked exclusively belongs to no running save.
void RemoveStale(const TState& S) {
    if (S.Listing.Get() < 0)
        return;
    int fd = ::openat(S.Listing.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const std::string prefix = TemporaryPrefix(S.Name);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        TFd file(::openat(S.Folder.Get(), entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat held {
        }, named{};
        if (file.Get() < 0 || ::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(S.Folder.Get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(held, named))
            ::unlinkat(S.Folder.Get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The old file's descriptor that its bytes can be read through, or its stamp taken.
int OldDescriptor(const TState& S) noexcept {
    return S.OldRead.Get() >= 0 ? S.OldRead.Get() : S.OldFile.Get();
}

// Whether what Open found is what Expected saw: the same file, unchanged, or still none. Opens
// the old file for reading where its bytes are to be compared.
bool FoundAsExpected(TState& S, const TFileSnapshot& Expected) {
    if (!Expected.Stamp.Exists || !S.Exists)
        return Expected.Stamp.Exists == S.Exists;
    if (Expected.Check != TFileSnapshot::TCheck::Stamp) {
        TFd read(::openat(S.Folder.Get(), S.Name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (read.Get() < 0 || ::fstat(read.Get(), &info) != 0 || !SameFile(info, S.Old))
            return false;
        S.OldRead = std::move(read);
    }
    return StillAsSeen(OldDescriptor(S), Expected, false);
}

// Just before the exchange: whether the name still holds the file that Open checked, as
// Expected saw it, or still nothing.
bool NameAsExpected(const TState& S, const TFileSnapshot& Expected) {
    struct stat named {};
    if (::fstatat(S.Folder.Get(), S.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !S.Exists;
    return S.Exists && SameFile(named, S.Old) && StillAsSeen(OldDescriptor(S), Expected, false);
}

// What the exchange took from the name: the file that Open checked (as Expected saw it, when
// given), that file changed since, another regular file (another program's save), or something
// that is no regular file at all (a folder, a FIFO, a link).
enum class TSwapped { Checked, Changed, OtherFile, NoFile };

TSwapped SwappedOut(const TState& S, const TFileSnapshot* Expected) {
    struct stat out {};
    if (::fstatat(S.Folder.Get(), S.Named.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0)
        return TSwapped::OtherFile; // gone: someone else has been at work here
    if (!S_ISREG(out.st_mode))
        return TSwapped::NoFile;
    if (!S.Exists || !SameFile(out, S.Old))
        return TSwapped::OtherFile;
    if (Expected && !StillAsSeen(OldDescriptor(S), *Expected, true))
        return TSwapped::Changed;
    return TSwapped::Checked;
}

// Whether another program has written into the new file since it was flushed, as it held the
// name.
bool WrittenSince(const TState& S, const TFileStamp& Written) noexcept {
    TFileStamp now;
    return StampOfFile(S.File.Get(), now) &&
           (now.Size != Written.Size || now.ModifiedSeconds != Written.ModifiedSeconds ||
            now.ModifiedNanoseconds != Written.ModifiedNanoseconds);
}

// Gives the name back what the exchange took from it, and the new file its temporary name
// again. Should another save have taken the name meanwhile, its file keeps the name and the
// old file, which it replaced, goes.
void SwapBack(TState& S) {
    const int folder = S.Folder.Get();
    if (::renameat2(folder, S.Named.c_str(), folder, S.Name.c_str(), RENAME_EXCHANGE) != 0) {
        S.Named.clear(); // whatever is under the temporary name now is not provably ours
        return;
    }
    if (OwnsName(S, S.Named))
        return;
    (void)::renameat2(folder, S.Named.c_str(), folder, S.Name.c_str(), RENAME_EXCHANGE);
    struct stat left {};
    if (S.Exists && ::fstatat(folder, S.Named.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(left, S.Old))
        ::unlinkat(folder, S.Named.c_str(), 0);
    S.Named.clear();
}

} // namespace

TSaveFile::TSaveFile(AnsiString FileName) : FFileName(std::move(FileName)) {}

TSaveFile::~TSaveFile() {
    Discard();
}

void TSaveFile::Discard() noexcept {
    if (FState && !FState->Named.empty() && OwnsName(*FState, FState->Named))
        ::unlinkat(FState->Folder.Get(), FState->Named.c_str(), 0);
    FState.reset();
    FBuffer.reset();
    FRoom = 0;
}

void TSaveFile::CreateFailed(int Error) {
    FError = Error ? Error : EIO;
    Discard();
    throw EFCreateError(Format(SFCreateError(), {std::string_view(FFileName)}));
}

void TSaveFile::WriteFailed(int Error) {
    FError = Error ? Error : EIO;
    Discard();
    throw EWriteError(SWriteError());
}

void TSaveFile::Open() {
    Discard();
    FError = 0;
    FStale = false;
    FPlaced = {};
    FDigest = {};
    std::string path;
    try {
        path = ToNativePath(FFileName);
    } catch (const EConvertError&) {
        CreateFailed(EILSEQ);
    }
    FState = std::make_unique<TState>();
    TState& s = *FState;

    // A save of another program may rename its file over the name between looking and opening;
    // then look again, so that every check applies to the file that is there now.
    for (int attempt = 0;; ++attempt) {
        if (!Resolve(s, path))
            CreateFailed(errno);
        if (!s.Exists)
            break;
        // A rename would replace a special file, or a read-only file in a writable folder: refuse
        // first, for root too, whose opening ignores the mode.
        if (!S_ISREG(s.Old.st_mode))
            CreateFailed(EINVAL);
        if ((s.Old.st_mode & 0222) == 0)
            CreateFailed(EACCES);
        int old = ::openat(s.Folder.Get(), s.Name.c_str(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int error = errno;
        s.OldFile.Reset(old);
        if (old < 0 && (error == ENOENT || error == ELOOP) && attempt < 3)
            continue;
        if (old < 0)
            CreateFailed(error);
        struct stat opened {};
        if (::fstat(s.OldFile.Get(), &opened) != 0)
            CreateFailed(errno);
        if (SameFile(opened, s.Old)) {
            s.Old = opened;
            break;
        }
        if (attempt >= 3)
            CreateFailed(EAGAIN);
    }
    if (FExpected && !FoundAsExpected(s, *FExpected)) {
        FStale = true; // nothing to write: the caller reads the file again first
        return;
    }
    if (s.Exists)
        (void)::flock(s.OldFile.Get(), LOCK_SH | LOCK_NB);
    s.Listing = TFd(::openat(s.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    RemoveStale(s);

    // Mode 0600 until it holds the old file's owner and mode; a new file gets what any program
    // creating it would. Unnamed, it can't be opened at all meanwhile.
    const mode_t initial = s.Exists ? 0600 : 0666;
    // Without /proc (a bare chroot) an unnamed file can be named later only by a privileged
    // saver, or on Linux 6.10 and later.
    const bool unnamed = ::geteuid() == 0 || ::access("/proc/self/fd", F_OK) == 0;
    for (int attempt = 0; attempt < 100 && s.File.Get() < 0; ++attempt) {
        if (attempt == 0 && unnamed) {
            int fd = ::openat(s.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, initial);
            int error = errno;
            s.File.Reset(fd);
            if (fd >= 0)
                break;
            if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
                CreateFailed(error);
        }
        // No unnamed files on this file system: an exclusive create under a temporary name.
        std::string name = TemporaryName(s.Name);
        int fd = ::openat(s.Folder.Get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, initial);
        int error = errno;
        s.File.Reset(fd);
        if (fd < 0) {
            if (error != EEXIST)
                CreateFailed(error);
            continue;
        }
        // Until locked, another save may take it for stale and remove it: then make another. A
        // file system without locks (some NFS set-ups) has no stale files removed either.
        bool held = ::flock(s.File.Get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (held && OwnsName(s, name)) {
            s.Named = std::move(name);
            break;
        }
        s.File.Reset();
    }
    if (s.File.Get() < 0)
        CreateFailed(EEXIST);
    (void)::flock(s.File.Get(), LOCK_SH | LOCK_NB);

    if (s.Exists) {
        // The old owner is root's to give; the old group is anyone's who belongs to it.
        if (::geteuid() == 0)
            (void)!::fchown(s.File.Get(), s.Old.st_uid, s.Old.st_gid);
        else
            (void)!::fchown(s.File.Get(), static_cast<uid_t>(-1), s.Old.st_gid);
        struct stat made {};
        if (::fstat(s.File.Get(), &made) != 0)
            CreateFailed(errno);
        mode_t mode = s.Old.st_mode & 07777;
        // Another group than the old file's may hold other people: it gets nothing.
        if (made.st_gid != s.Old.st_gid)
            mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
        if (::fchmod(s.File.Get(), mode) != 0)
            CreateFailed(errno);
    }
    FBuffer = std::make_unique_for_overwrite<char[]>(Piece);
    FRoom = Piece;
}

void TSaveFile::Flush() noexcept {
    if (!FBuffer)
        return;
    std::size_t used = Piece - FRoom;
    FRoom = Piece;
    if (used > 0 && FError == 0) {
        if (FExpected)
            FDigest.Add({FBuffer.get(), used});
        WriteAll(FState->File.Get(), FBuffer.get(), used, FError);
    }
    if (FError)
        FRoom = 0; // nothing more is gathered once a write failed
}

void TSaveFile::WriteSlow(std::string_view Bytes) noexcept {
    if (FError)
        return;
    if (!FState) {
        FError = EBADF;
        return;
    }
    Flush();
    if (FError)
        return;
    if (Bytes.size() >= Piece) {
        if (FExpected)
            FDigest.Add(Bytes);
        if (!WriteAll(FState->File.Get(), Bytes.data(), Bytes.size(), FError))
            FRoom = 0;
        return;
    }
    if (!Bytes.empty())
        std::memcpy(FBuffer.get(), Bytes.data(), Bytes.size());
    FRoom = Piece - Bytes.size();
}

void TSaveFile::Commit() {
    if (!TryCommit())
        CreateFailed(EAGAIN);
}

bool TSaveFile::TryCommit() {
    if (FStale) {
        Discard();
        return false;
    }
    if (!FState)
        WriteFailed(FError ? FError : EBADF);
    Flush();
    if (FError)
        WriteFailed(FError);
    TState& s = *FState;
    if (::fsync(s.File.Get()) != 0)
        WriteFailed(errno);
    if (FExpected && !NameAsExpected(s, *FExpected)) {
        Discard();
        return false;
    }
    TFileStamp written;
    (void)StampOfFile(s.File.Get(), written);
    // Whatever the exchange took from the name goes back unless it is the file Open checked.
    // But should another program meanwhile have saved into the new file in place, as it held
    // the name, that save is the latest and what it read stays: the file swapped out then was
    // either the old one, changed since by a program that had it open before, or another save
    // made from the same lines, whose own values that latest save has replaced.
    auto keptExchange = [&]() {
        TSwapped out = SwappedOut(s, FExpected);
        if (out == TSwapped::Checked || (out != TSwapped::NoFile && WrittenSince(s, written)))
            return true;
        SwapBack(s);
        if (out == TSwapped::NoFile)
            CreateFailed(EEXIST);
        Discard();
        return false;
    };

    // A new file takes its name at once; otherwise it gets a temporary name and is exchanged
    // with the old file, which keeps the old one at hand until the folder is flushed.
    enum class TPlaced { Linked, Exchanged, Renamed } placed = TPlaced::Renamed;
    if (s.Named.empty() && !s.Exists && LinkAs(s.File.Get(), s.Folder.Get(), s.Name)) {
        placed = TPlaced::Linked;
    } else {
        if (s.Named.empty() && !s.Exists && errno != EEXIST)
            CreateFailed(errno);
        if (FExpected && s.Named.empty() && !s.Exists) { // another program made the file meanwhile
            Discard();
            return false;
        }
        for (int attempt = 0; s.Named.empty(); ++attempt) {
            std::string name = TemporaryName(s.Name);
            if (LinkAs(s.File.Get(), s.Folder.Get(), name))
                s.Named = std::move(name);
            else if (errno != EEXIST || attempt >= 100)
                CreateFailed(errno);
        }
        const int folder = s.Folder.Get();
        if (::renameat2(folder, s.Named.c_str(), folder, s.Name.c_str(), RENAME_EXCHANGE) == 0) {
            placed = TPlaced::Exchanged; // the temporary name now holds the old file
            // At once, so that the new file holds the name for as short a time as can be before
            // it goes back: another program may read it meanwhile and save over it.
            if (!keptExchange())
                return false;
        } else if (FExpected && s.Exists && errno == ENOENT) { // the file went meanwhile
            Discard();
            return false;
        } else if (::renameat(folder, s.Named.c_str(), folder, s.Name.c_str()) == 0) {
            s.Named.clear();
        } else {
            CreateFailed(errno);
        }
    }
    (void)StampOfFile(s.File.Get(), FPlaced);

    // Without this a crash soon after can leave an empty file under the name.
    if (s.Listing.Get() >= 0 && ::fsync(s.Listing.Get()) != 0 && errno != EINVAL &&
        errno != EROFS) {
        int error = errno;
        const int folder = s.Folder.Get();
        if (placed == TPlaced::Exchanged) {
            if (::renameat2(folder, s.Named.c_str(), folder, s.Name.c_str(), RENAME_EXCHANGE) != 0)
                s.Named.clear(); // the old file stays under the temporary name for a later save
        } else if (!s.Exists && OwnsName(s, s.Name)) {
            ::unlinkat(folder, s.Name.c_str(), 0); // there was no file: there is none again
        }
        WriteFailed(error);
    }
    // Once more after the flush, which takes a while: a program that wrote in place meanwhile
    // wrote into the old file.
    if (placed == TPlaced::Exchanged && !keptExchange())
        return false;
    if (placed == TPlaced::Exchanged)
        ::unlinkat(s.Folder.Get(), s.Named.c_str(), 0);
    s.Named.clear();
    FState.reset();
    FBuffer.reset();
    FRoom = 0;
    return true;
}

} // namespace plimo
