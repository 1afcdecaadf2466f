// The clean-up of what killed saves left beside the file: new files under the store's marker
// that no running save holds.
#include "plimo/platform/core/internal/OpenSaveLinux.h"

#include "plimo/platform/core/internal/PathWalk.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plimo {

namespace {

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
    if (StatAt(S.Folder.Get(), Name, &named) != 0 || !Ours(named))
        return;
    // Its mode is the replaced file's by then, which may be write-only.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    TFd file(Retried([&] { return ::openat(S.Folder.Get(), Name, O_RDONLY | flags); }));
    if (file.Get() < 0 && errno == EACCES)
        file = TFd(Retried([&] { return ::openat(S.Folder.Get(), Name, O_WRONLY | flags); }));
    if (file.Get() < 0 || Retried([&] { return ::fstat(file.Get(), &held); }) != 0 ||
        !SameFile(held, named) || !Ours(held) ||
        Retried([&] { return ::flock(file.Get(), LOCK_EX | LOCK_NB); }) != 0)
        return;
    if (StatAt(S.Folder.Get(), Name, &named) == 0 && SameFile(held, named))
        RemoveAt(S.Folder.Get(), Name);
}

} // namespace

void save::RemoveStale(const TOpenSave& S) {
    if (S.Listing.Get() < 0)
        return;
    // While another save has the folder's turn, a file it has just exchanged out of the name may
    // lie under a temporary name unheld for a moment: the clean-up waits for a later save.
    TFolderTurn turn(S, false);
    if (!turn.Had())
        return;
    int fd =
        Retried([&] { return ::openat(S.Listing.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    DIR* dir = nullptr;
    while (fd >= 0 && !(dir = ::fdopendir(fd)) && errno == EINTR) {
    }
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    native::TStalePicker picker(S.Name);
    while (const dirent* entry = ::readdir(dir))
        picker.Offer(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : picker.Picked())
        RemoveIfStale(S, name.c_str());
}

} // namespace plimo
