// The clean-up of what killed saves left beside the file: new files under the store's marker
// that no running save holds.
#include "plimo/platform/core/internal/OpenSaveLinux.h"

#include "plimo/platform/core/internal/PathWalk.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace plimo {

namespace {

// Each save looks at no more than this many of the names that look like temporary files, picked
// at random among all of them, so that a folder full of look-alikes costs a listing and no more,
// and what killed saves left still goes within a few saves.
constexpr std::size_t StalePerSave = 16;

// A regular file of the saver's with no other name (a link to someone's file under such a name
// is theirs).
bool Ours(const struct stat& Info) noexcept {
    return S_ISREG(Info.st_mode) && Info.st_uid == ::geteuid() && Info.st_nlink == 1;
}

// A save holds a shared lock on its new file (and on the file it replaces) from before the file
// has a name until it is gone, so one that can be locked exclusively belongs to no running save.
// Only what is provably a killed save's own goes.
void RemoveIfStale(const save::TOpenSave& S, const char* Name) noexcept {
    struct stat named {
    }, held{};
    if (::fstatat(S.Folder.Get(), Name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !Ours(named))
        return;
    // Its mode is the replaced file's by then, which may be write-only.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    TFd file(::openat(S.Folder.Get(), Name, O_RDONLY | flags));
    if (file.Get() < 0 && errno == EACCES)
        file = TFd(::openat(S.Folder.Get(), Name, O_WRONLY | flags));
    if (file.Get() < 0 || ::fstat(file.Get(), &held) != 0 || !SameFile(held, named) ||
        !Ours(held) || ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return;
    if (::fstatat(S.Folder.Get(), Name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named))
        ::unlinkat(S.Folder.Get(), Name, 0);
}

// Up to StalePerSave of the temporary names of Prefix in the folder Dir lists, each with the
// same chance (reservoir sampling).
std::vector<std::string> PickTemporaryNames(DIR* Dir, const std::string& Prefix,
                                            std::uint64_t Random) {
    Random |= 1; // xorshift never leaves 0
    std::vector<std::string> picked;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(Dir)) {
        if (!native::IsTemporaryName(entry->d_name, Prefix))
            continue;
        ++seen;
        if (picked.size() < StalePerSave) {
            picked.emplace_back(entry->d_name);
            continue;
        }
        Random ^= Random << 13;
        Random ^= Random >> 7;
        Random ^= Random << 17;
        if (std::size_t at = static_cast<std::size_t>(Random % seen); at < StalePerSave)
            picked[at] = entry->d_name;
    }
    return picked;
}

} // namespace

void save::RemoveStale(const TOpenSave& S) {
    if (S.Listing.Get() < 0)
        return;
    int fd = ::openat(S.Listing.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        random =
            static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&S);
    const std::vector<std::string> picked =
        PickTemporaryNames(dir, native::TemporaryPrefix(S.Name), random);
    ::closedir(dir);
    for (const std::string& name : picked)
        RemoveIfStale(S, name.c_str());
}

} // namespace plimo
