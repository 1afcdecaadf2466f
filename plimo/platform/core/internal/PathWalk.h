// The walk down a path that a save takes to find the file it replaces, and a load the file it
// reads, on folder descriptors (StartFolder and Enter in FileDescriptor.h), so that a name
// swapped meanwhile is never followed, and with the rule for which symbolic links it follows: a
// load never reads what a save would refuse to replace. Inner working of the library
// on POSIX systems: not installed, nothing of it exported.
#pragma once

#include "plimo/platform/core/internal/FileDescriptor.h"

#include <string>

#include <sys/stat.h>

namespace plimo {

// What Name in Folder is, itself and not what it links to. 0, or -1 with errno.
inline int StatAt(int Folder, const char* Name, struct stat* Info) noexcept {
    return Retried([&] { return ::fstatat(Folder, Name, Info, AT_SYMLINK_NOFOLLOW); });
}

// Removes the name Name from Folder.
inline void RemoveAt(int Folder, const char* Name) noexcept {
    (void)Retried([&] { return ::unlinkat(Folder, Name, 0); });
}

inline bool SameFile(const struct stat& A, const struct stat& B) noexcept {
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Where a walk ended: the last part's folder and name in it, and what is there, if anything.
struct TWalkEnd {
    TFd Folder;
    std::string Name;
    bool Exists = false;
    struct stat Info {};
};

// Finds Path's file as the kernel would, following a symbolic link only when it belongs to the
// saver or to root, and only if it is still the link examined once its target is read. False,
// with errno, when there is no such place: EACCES for a link the rule refuses, EAGAIN for one
// swapped meanwhile, ELOOP, EISDIR for a path that ends in "." or "..".
bool WalkTo(const std::string& Path, TWalkEnd& End);

} // namespace plimo
