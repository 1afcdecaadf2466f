// What an open save holds on Linux, and the steps that SaveFileLinux.cpp takes from the files
// beside it: the new file and its temporary names (TemporaryFileLinux.cpp), the clean-up of
// killed saves (StaleSavesLinux.cpp), and the old file's owner, mode and extended attributes
// (KeepAccessLinux.cpp). Inner working of the library: not installed, nothing of it exported.
#pragma once

#include "plimo/platform/core/internal/FileDescriptor.h"

#include <string>

#include <sys/stat.h>

namespace plimo::save {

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

// --- SaveFileLinux.cpp ---------------------------------------------------------------------

// The folder's turn: the saves of this store in one folder take turns at every change of the
// names in it (from the check before the exchange to the put-back after a failed flush, and
// the clean-up of killed saves), so that no save meets another half done and undoes it. It is
// a lock on the folder, let go of at the end of the turn or when the save dies.
class TFolderTurn {
public:
    // Waits for the turn, up to a few seconds, or with Wait false takes it only if it is free.
    TFolderTurn(const TOpenSave& S, bool Wait);
    TFolderTurn(const TFolderTurn&) = delete;
    TFolderTurn& operator=(const TFolderTurn&) = delete;
    // Whether the save may go on: it has the turn, or the folder cannot be locked at all (a
    // folder it may not read, a file system without locks), where saves go on as if alone.
    bool Had() const noexcept { return FHad; }

private:
    TFd FFolder; // the folder, opened for the lock alone
    bool FHad = false;
};

// --- TemporaryFileLinux.cpp -----------------------------------------------------------------

// Makes the new file, which no one but the saver can open until Commit: unnamed where the file
// system allows, otherwise under a temporary name. 0 or an errno value.
int MakeNewFile(TOpenSave& S);
// Gives the unnamed new file the name Name in the folder. False with errno.
bool LinkAs(const TOpenSave& S, const std::string& Name) noexcept;
// Gives the new file a temporary name where it has none yet. 0 or an errno value.
int NameTemporarily(TOpenSave& S);
// Whether Name in the folder is the new file.
bool OwnsName(const TOpenSave& S, const std::string& Name) noexcept;

// --- StaleSavesLinux.cpp --------------------------------------------------------------------

// Removes what killed saves left of this name: files under the temporary names' marker that
// belong to the saver, have no other name and no running save holds; 16 of them at most,
// picked at random.
void RemoveStale(const TOpenSave& S);

// --- KeepAccessLinux.cpp --------------------------------------------------------------------

// Whether the new file can take the old one's owner. 0 or EPERM.
int OwnerKept(const TOpenSave& S) noexcept;
// Gives the new file the old one's owner, group, extended attributes (its ACL among them) and
// mode, or a new file what creating it would have given. 0 or an errno value.
int KeepAccess(const TOpenSave& S);

} // namespace plimo::save
