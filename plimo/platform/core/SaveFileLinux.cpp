// TSaveFile over POSIX calls, not Qt: Qt 6.4's QSaveFile can report success after a failed
// flush. Every step works on the folder's descriptor, so a name swapped meanwhile is never
// followed.
#include "plimo/platform/core/SaveFile.h"

#include "plimo/platform/core/internal/FileDescriptor.h"
#include "plimo/platform/core/internal/Native.h"

#include <atomic>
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
#include <sys/xattr.h>
#include <unistd.h>

namespace plimo {

namespace {

constexpr int MaxLinks = 40; // as the kernel's own limit
constexpr std::size_t SuffixLength = 8;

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

// Temporary names carry the store's marker, which no user would give a file of theirs: the
// clean-up of killed saves looks at these names alone.
constexpr std::string_view Marker = ".plimo-save-";

std::string TemporaryPrefix(const std::string& Name) {
    // The name must fit the folder as well as the file's own name did: shorten the base.
    // Appended, not added up: GCC 12 at -O3 misreports "literal" + string as an overlap.
    std::string prefix = ".";
    prefix.append(Name, 0, NAME_MAX - 1 - Marker.size() - SuffixLength);
    return prefix.append(Marker);
}

bool IsTemporaryName(std::string_view Name, std::string_view Prefix) noexcept {
    if (Name.size() != Prefix.size() + SuffixLength || Name.substr(0, Prefix.size()) != Prefix)
        return false;
    for (char c : Name.substr(Prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

std::string TemporaryName(const std::string& Name) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[SuffixLength];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // Saves on several threads may all land here.
        static std::atomic<std::uint64_t> counter{0};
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
        name += letters[c % (sizeof letters - 1)];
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

// What an open save holds. It and its steps live here, not in the class, so that the shared
// library exports none of them.
struct TOpenSave {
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

// Puts the target of the link Link, at Part in Folder, before the parts still to walk, if the
// link may be followed; an absolute target starts again at the root. False, with errno.
bool FollowLink(TFd& Folder, const std::string& Part, const struct stat& Link, int& Links,
                std::vector<std::string>& Rest) {
    if (++Links > MaxLinks) {
        errno = ELOOP;
        return false;
    }
    if (!MayFollow(Link)) {
        errno = EACCES;
        return false;
    }
    std::string target;
    if (!ReadLink(Folder.Get(), Part, Link, target))
        return false;
    if (!StillTheLink(Folder.Get(), Part, Link)) {
        errno = EAGAIN; // swapped meanwhile: the target read may be another link's
        return false;
    }
    if (target[0] == '/' && !(Folder = StartFolder(target)).Valid())
        return false;
    PushParts(Rest, target);
    return true;
}

// The walk's end: the file's folder and name, and what is there (Info), if anything.
bool Arrive(TOpenSave& S, TFd Folder, std::string Name, const struct stat* Info) noexcept {
    S.Folder = std::move(Folder);
    S.Name = std::move(Name);
    S.Exists = Info != nullptr;
    if (Info)
        S.Old = *Info;
    return true;
}

// Finds Path's file as the kernel would, following links only where MayFollow allows. False,
// with errno, when there is no such place.
bool Resolve(TOpenSave& S, const std::string& Path) {
    std::vector<std::string> rest;
    PushParts(rest, Path);
    TFd folder = StartFolder(Path);
    if (!folder.Valid())
        return false;
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        struct stat info {};
        if (part == "." || part == "..") {
            if (last) {
                errno = EISDIR;
                return false;
            }
            if (part == ".." && !Enter(folder, ".."))
                return false;
        } else if (::fstatat(folder.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!last || errno != ENOENT)
                return false;
            return Arrive(S, std::move(folder), std::move(part), nullptr);
        } else if (S_ISLNK(info.st_mode)) {
            if (!FollowLink(folder, part, info, links, rest))
                return false;
        } else if (last) {
            return Arrive(S, std::move(folder), std::move(part), &info);
        } else if (!Enter(folder, part.c_str(), O_NOFOLLOW)) {
            return false;
        }
    }
    errno = ENOENT;
    return false;
}

bool OwnsName(const TOpenSave& S, const std::string& Temporary) noexcept {
    struct stat named {
    }, mine{};
    return ::fstatat(S.Folder.Get(), Temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(S.File.Get(), &mine) == 0 && SameFile(named, mine);
}

// A save holds a shared lock on its new file (and on the file it replaces) from before the file
// has a name until it is gone, so one that can be locked exclusively belongs to no running save.
// Only what is provably a killed save's own goes: a regular file under the store's marker that
// belongs to the saver and has no other name (a link to someone's file under such a name is
// theirs).
void RemoveIfStale(const TOpenSave& S, const char* Name) noexcept {
    auto ours = [](const struct stat& Info) {
        return S_ISREG(Info.st_mode) && Info.st_uid == ::geteuid() && Info.st_nlink == 1;
    };
    struct stat named {
    }, held{};
    if (::fstatat(S.Folder.Get(), Name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !ours(named))
        return;
    // Its mode is the replaced file's by then, which may be write-only.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    TFd file(::openat(S.Folder.Get(), Name, O_RDONLY | flags));
    if (file.Get() < 0 && errno == EACCES)
        file = TFd(::openat(S.Folder.Get(), Name, O_WRONLY | flags));
    if (file.Get() < 0 || ::fstat(file.Get(), &held) != 0 || !SameFile(held, named) ||
        !ours(held) || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (::fstatat(S.Folder.Get(), Name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named))
        ::unlinkat(S.Folder.Get(), Name, 0);
}

// Each save looks at no more than this many of the names that look like temporary files, picked
// at random among all of them, so that a folder full of look-alikes costs a listing and no more,
// and what killed saves left still goes within a few saves.
constexpr std::size_t StalePerSave = 16;

void RemoveStale(const TOpenSave& S) {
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
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random =
            static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&S);
    random |= 1; // xorshift never leaves 0
    std::vector<std::string> picked;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        ++seen;
        if (picked.size() < StalePerSave) {
            picked.emplace_back(entry->d_name);
            continue;
        }
        // Reservoir sampling: every look-alike has the same chance to be among those looked at.
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        if (std::size_t at = static_cast<std::size_t>(random % seen); at < StalePerSave)
            picked[at] = entry->d_name;
    }
    ::closedir(dir);
    for (const std::string& name : picked)
        RemoveIfStale(S, name.c_str());
}

// Makes the new file, which no one but the saver can open until Commit: unnamed where the file
// system allows, otherwise under a temporary name. 0 or an errno value.
int MakeNewFile(TOpenSave& S) {
    // Without /proc (a bare chroot) an unnamed file can be named later only by a privileged
    // saver, or on Linux 6.10 and later.
    if (::geteuid() == 0 || ::access("/proc/self/fd", F_OK) == 0) {
        // Unnamed, it can't be opened at all meanwhile, so a new file may get at once what any
        // program creating it would.
        int fd =
            ::openat(S.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S.Exists ? 0600 : 0666);
        int error = errno;
        S.File.Reset(fd);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_SH | LOCK_NB);
            return 0;
        }
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL)
            return error;
    }
    // An exclusive create under a temporary name, 0600 from the start, so that nobody else can
    // open or lock it; it gets its mode at Commit.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(S.Name);
        int fd = ::openat(S.Folder.Get(), name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        int error = errno;
        S.File.Reset(fd);
        if (fd < 0) {
            if (error != EEXIST)
                return error;
            continue;
        }
        // Until locked, another save may take it for stale and remove it: then make another. A
        // file system without locks (some NFS set-ups) has no stale files removed either.
        bool held = ::flock(S.File.Get(), LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        bool named = OwnsName(S, name);
        if (held && named) {
            S.Named = std::move(name);
            return 0;
        }
        if (named) // an attempt of ours: it goes at once
            ::unlinkat(S.Folder.Get(), name.c_str(), 0);
        S.File.Reset();
    }
    return EEXIST;
}

// The new file can take the old one's owner only where root saves or the saver owns it. Another
// user who may write the file (through its group, an ACL or an open mode) would take it over,
// and its owner could lose access to it: that save is refused instead. Writing the file in place
// would keep the owner, but a kill or a full disk would then tear it.
int OwnerKept(const TOpenSave& S) noexcept {
    return !S.Exists || ::geteuid() == 0 || S.Old.st_uid == ::geteuid() ? 0 : EPERM;
}

// The names of Fd's extended attributes, each ended by NUL. False with errno.
bool ListAttributes(int Fd, std::string& Names) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t n = ::flistxattr(Fd, nullptr, 0);
        if (n <= 0) {
            Names.clear();
            return n == 0;
        }
        Names.resize(static_cast<std::size_t>(n));
        n = ::flistxattr(Fd, Names.data(), Names.size());
        if (n >= 0) {
            Names.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (errno != ERANGE) // else it grew meanwhile
            return false;
    }
    errno = ERANGE;
    return false;
}

// The value of Fd's attribute Name: 0, ENODATA when it has none, or another errno value.
int GetAttribute(int Fd, const char* Name, std::string& Value) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t n = ::fgetxattr(Fd, Name, nullptr, 0);
        if (n < 0)
            return errno;
        Value.resize(static_cast<std::size_t>(n));
        n = ::fgetxattr(Fd, Name, Value.data(), Value.size());
        if (n >= 0) {
            Value.resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

bool HasName(std::string_view Names, std::string_view Name) noexcept {
    for (std::size_t at = 0; at < Names.size();) {
        std::size_t end = Names.find('\0', at);
        if (end == std::string_view::npos)
            end = Names.size();
        if (Names.substr(at, end - at) == Name)
            return true;
        at = end + 1;
    }
    return false;
}

// Labels that the system's policy gives (security.*) and root's own attributes (trusted.*) go
// over where the saver may set them; every other one must, or the new file is not the old one.
bool MayStayBehind(std::string_view Name, int Error) noexcept {
    return (Name.starts_with("security.") || Name.starts_with("trusted.")) &&
           (Error == EPERM || Error == EACCES || Error == EOPNOTSUPP);
}

// Gives To the extended attributes of From (its access ACL among them) and no others: an ACL
// that To took from its folder's default ACL goes. 0 or an errno value.
int CopyAttributes(int From, int To) {
    std::string from, to, value;
    if (!ListAttributes(From, from) || !ListAttributes(To, to))
        return errno == EOPNOTSUPP ? 0 : errno;
    for (std::size_t at = 0, end; at < to.size(); at = end + 1) {
        end = to.find('\0', at);
        std::string name = to.substr(at, end - at);
        if (!HasName(from, name) && ::fremovexattr(To, name.c_str()) != 0 && errno != ENODATA &&
            !MayStayBehind(name, errno))
            return errno;
    }
    for (std::size_t at = 0, end; at < from.size(); at = end + 1) {
        end = from.find('\0', at);
        std::string name = from.substr(at, end - at);
        if (int error = GetAttribute(From, name.c_str(), value)) {
            if (error == ENODATA) // removed meanwhile
                continue;
            return error;
        }
        if (::fsetxattr(To, name.c_str(), value.data(), value.size(), 0) != 0 &&
            !MayStayBehind(name, errno))
            return errno;
    }
    return 0;
}

// A new file made under a temporary name is 0600 until now: it gets what creating it would
// have given (the umask, the folder's default ACL), learnt from an empty file that is made and
// removed at once. 0 or an errno value.
int TakeCreationMode(const TOpenSave& S) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(S.Name);
        TFd probe(::openat(S.Folder.Get(), name.c_str(),
                           O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (probe.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        struct stat made {
        }, named{};
        int error = ::fstat(probe.Get(), &made) == 0 ? 0 : errno;
        if (::fstatat(S.Folder.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(made, named))
            ::unlinkat(S.Folder.Get(), name.c_str(), 0);
        if (error == 0)
            error = CopyAttributes(probe.Get(), S.File.Get());
        if (error == 0 && ::fchmod(S.File.Get(), made.st_mode & 07777) != 0)
            error = errno;
        return error;
    }
    return EEXIST;
}

// Gives the new file the old one's owner, group, extended attributes (its ACL among them) and
// mode, so that everyone who could read or write it before can, and nobody else. Until this,
// late in Commit, the new file is the saver's alone. 0 or an errno value.
int KeepAccess(const TOpenSave& S) {
    if (!S.Exists)
        return S.Named.empty() ? 0 : TakeCreationMode(S);
    if (int error = OwnerKept(S))
        return error;
    const int file = S.File.Get();
    // The old owner is root's to give; the old group is anyone's who belongs to it. Whether they
    // were kept shows below.
    (void)!::fchown(file, ::geteuid() == 0 ? S.Old.st_uid : static_cast<uid_t>(-1), S.Old.st_gid);
    struct stat made {};
    if (::fstat(file, &made) != 0)
        return errno;
    if (made.st_uid != S.Old.st_uid)
        return EPERM;
    mode_t mode = S.Old.st_mode & 07777;
    if (made.st_gid != S.Old.st_gid) {
        // The old group's members would lose their access, and the new group may hold others.
        if (mode & S_IRWXG)
            return EPERM;
        mode &= ~static_cast<mode_t>(S_ISGID);
    }
    if (int error = CopyAttributes(S.OldFile.Get(), file))
        return error;
    return ::fchmod(file, mode) == 0 ? 0 : errno;
}

// Without this a crash soon after can leave an empty file under the name. A folder that may be
// written but not read cannot be opened to be flushed: its whole file system is, instead. 0 or
// an errno value.
int FlushFolder(const TOpenSave& S) noexcept {
    int done = S.Listing.Get() >= 0 ? ::fsync(S.Listing.Get()) : ::syncfs(S.File.Get());
    return done == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
}

// The old file's descriptor that its bytes can be read through, or its stamp taken.
int OldDescriptor(const TOpenSave& S) noexcept {
    return S.OldRead.Get() >= 0 ? S.OldRead.Get() : S.OldFile.Get();
}

// Whether what Open found is what Expected saw: the same file, unchanged, or still none. Opens
// the old file for reading where its bytes are to be compared.
bool FoundAsExpected(TOpenSave& S, const TFileSnapshot& Expected) {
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
bool NameAsExpected(const TOpenSave& S, const TFileSnapshot& Expected) {
    struct stat named {};
    if (::fstatat(S.Folder.Get(), S.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !S.Exists;
    return S.Exists && SameFile(named, S.Old) && StillAsSeen(OldDescriptor(S), Expected, false);
}

// What the exchange took from the name: the file that Open checked (as Expected saw it, when
// given), that file changed since, another regular file (another program's save), or something
// that is no regular file at all (a folder, a FIFO, a link).
enum class TSwapped { Checked, Changed, OtherFile, NoFile };

TSwapped SwappedOut(const TOpenSave& S, const TFileSnapshot* Expected) {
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
bool WrittenSince(const TOpenSave& S, const TFileStamp& Written) noexcept {
    TFileStamp now;
    return native::StampOfHandle(S.File.Get(), now) &&
           (now.Size != Written.Size || now.ModifiedSeconds != Written.ModifiedSeconds ||
            now.ModifiedNanoseconds != Written.ModifiedNanoseconds);
}

// Gives the name back what the exchange took from it, and the new file its temporary name
// again. Should another save have taken the name meanwhile, its file keeps the name and the
// old file, which it replaced, goes.
void SwapBack(TOpenSave& S) {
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

bool FindTarget(const std::string& Path, TFd& Folder, std::string& Name, bool& Exists,
                struct stat& Info) {
    TOpenSave s;
    if (!Resolve(s, Path))
        return false;
    Folder = std::move(s.Folder);
    Name = std::move(s.Name);
    Exists = s.Exists;
    Info = s.Old;
    return true;
}

// The class knows the state by this name alone.
struct TSaveFile::TState : TOpenSave {};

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
    // A folder where the file should be is refused as a file that is not regular; say so.
    if (FError == EINVAL && FState && FState->Exists && S_ISDIR(FState->Old.st_mode))
        FError = EISDIR;
    Discard();
    throw EFCreateError(Format(SFCreateError(), {std::string_view(FFileName)}), FFileName, FError);
}

void TSaveFile::WriteFailed(int Error) {
    FError = Error ? Error : EIO;
    Discard();
    throw EWriteError(SWriteError(), FFileName, FError);
}

void TSaveFile::Open() {
    Restart();
    std::string path;
    try {
        path = ToNativePath(FFileName);
    } catch (const EConvertError&) {
        CreateFailed(EILSEQ);
    }
    FState = std::make_unique<TState>();
    TOpenSave& s = *FState;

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
        if (attempt >= 3 && FExpected) {
            FStale = true; // other saves keep taking the name: this one is not over what was read
            return;
        }
        if (attempt >= 3)
            CreateFailed(EAGAIN);
    }
    if (FExpected && !FoundAsExpected(s, *FExpected)) {
        FStale = true; // nothing to write: the caller reads the file again first
        return;
    }
    if (int error = OwnerKept(s))
        CreateFailed(error);
    if (s.Exists)
        (void)::flock(s.OldFile.Get(), LOCK_SH | LOCK_NB);
    s.Listing = TFd(::openat(s.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    RemoveStale(s);

    if (int error = MakeNewFile(s))
        CreateFailed(error);
    FBuffer = std::make_unique_for_overwrite<char[]>(PieceSize);
    FRoom = PieceSize;
}

bool TSaveFile::WriteOut(const char* P, std::size_t N) noexcept {
    return WriteAll(FState->File.Get(), P, N, FError);
}

int native::NotOpenError() noexcept {
    return EBADF;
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
    TOpenSave& s = *FState;
    if (int error = KeepAccess(s))
        CreateFailed(error);
    if (::fsync(s.File.Get()) != 0)
        WriteFailed(errno);
    if (FExpected && !NameAsExpected(s, *FExpected)) {
        Discard();
        return false;
    }
    TFileStamp written;
    (void)native::StampOfHandle(s.File.Get(), written);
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
    (void)native::StampOfHandle(s.File.Get(), FPlaced);

    if (int error = FlushFolder(s)) {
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
