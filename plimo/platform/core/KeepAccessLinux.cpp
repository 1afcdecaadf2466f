// Keeping the old file's access: the new file takes its owner, group, mode and extended
// attributes (its ACL among them), or a new file what creating it would have given.
#include "plimo/platform/core/internal/OpenSaveLinux.h"

#include "plimo/platform/core/internal/PathWalk.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace plimo {

namespace {

// The names of Fd's extended attributes, each ended by NUL. False with errno.
bool ListAttributes(int Fd, std::string& Names) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t n = Retried([&] { return ::flistxattr(Fd, nullptr, 0); });
        if (n <= 0) {
            Names.clear();
            return n == 0;
        }
        Names.resize(static_cast<std::size_t>(n));
        n = Retried([&] { return ::flistxattr(Fd, Names.data(), Names.size()); });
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
        ssize_t n = Retried([&] { return ::fgetxattr(Fd, Name, nullptr, 0); });
        if (n < 0)
            return errno;
        Value.resize(static_cast<std::size_t>(n));
        n = Retried([&] { return ::fgetxattr(Fd, Name, Value.data(), Value.size()); });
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
        if (!HasName(from, name) &&
            Retried([&] { return ::fremovexattr(To, name.c_str()); }) != 0 && errno != ENODATA &&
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
        if (Retried([&] { return ::fsetxattr(To, name.c_str(), value.data(), value.size(), 0); }) !=
                0 &&
            !MayStayBehind(name, errno))
            return errno;
    }
    return 0;
}

// A new file made under a temporary name is 0600 until now: it gets what creating it would
// have given (the umask, the folder's default ACL), learnt from an empty file that is made and
// removed at once. 0 or an errno value.
int TakeCreationMode(const save::TOpenSave& S) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = native::TemporaryName(S.Name);
        TFd probe(Retried([&] {
            return ::openat(S.Folder.Get(), name.c_str(),
                            O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        }));
        if (probe.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        struct stat made {
        }, named{};
        int error = Retried([&] { return ::fstat(probe.Get(), &made); }) == 0 ? 0 : errno;
        if (StatAt(S.Folder.Get(), name.c_str(), &named) == 0 && SameFile(made, named))
            RemoveAt(S.Folder.Get(), name.c_str());
        if (error == 0)
            error = CopyAttributes(probe.Get(), S.File.Get());
        if (error == 0 &&
            Retried([&] { return ::fchmod(S.File.Get(), made.st_mode & 07777); }) != 0)
            error = errno;
        return error;
    }
    return EEXIST;
}

} // namespace

// The new file can take the old one's owner only where root saves or the saver owns it. Another
// user who may write the file (through its group, an ACL or an open mode) would take it over,
// and its owner could lose access to it: that save is refused instead. Writing the file in place
// would keep the owner, but a kill or a full disk would then tear it.
int save::OwnerKept(const TOpenSave& S) noexcept {
    return !S.Exists || ::geteuid() == 0 || S.Old.st_uid == ::geteuid() ? 0 : EPERM;
}

// Gives the new file the old one's owner, group, extended attributes (its ACL among them) and
// mode, so that everyone who could read or write it before can, and nobody else. Until this,
// late in Commit, the new file is the saver's alone. 0 or an errno value.
int save::KeepAccess(const TOpenSave& S) {
    if (!S.Exists)
        return S.Named.empty() ? 0 : TakeCreationMode(S);
    if (int error = OwnerKept(S))
        return error;
    const int file = S.File.Get();
    // The old owner is root's to give; the old group is anyone's who belongs to it. Whether they
    // were kept shows below.
    (void)!Retried([&] {
        return ::fchown(file, ::geteuid() == 0 ? S.Old.st_uid : static_cast<uid_t>(-1),
                        S.Old.st_gid);
    });
    struct stat made {};
    if (Retried([&] { return ::fstat(file, &made); }) != 0)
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
    return Retried([&] { return ::fchmod(file, mode); }) == 0 ? 0 : errno;
}

} // namespace plimo
