// TSaveFile: replaces a file as one piece, shaped like QSaveFile: Open, Write, Commit. Until
// Commit the new bytes live in an unnamed file in the target's folder; Commit flushes it, puts it
// in the target's place and flushes the folder. POSIX only.
#pragma once

#include "plimo/platform/core/SysUtils.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace plimo {

class PLIMO_API TSaveFile {
public:
    // Nothing happens before Open. FileName is in the system code page.
    explicit TSaveFile(AnsiString FileName);
    // Without a successful Commit the new file goes and the old one stays as it was.
    ~TSaveFile();
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // Finds the file to replace and makes the new one. A symbolic link is followed only where the
    // kernel's protected-links rule would follow it (its folder is not sticky and world-writable,
    // or the link belongs to the saver or to the folder's owner), so the link stays a link and its
    // target is replaced. The new file can be opened by no one but the saver until Commit gives
    // it the old file's access; it is unnamed where the file system allows, otherwise it has a
    // temporary name (".NAME.plimo-save-XXXXXXXX") and mode 0600 from its creation. Removes what
    // killed saves left of this name: files under that marker that belong to the saver, have no
    // other name and no running save holds; each save looks at 16 of them at most, picked at
    // random. EFCreateError, nothing changed: the name has no native form, a link the rule
    // refuses, a loop of links, no folder, no regular file at the end, a file without any write
    // bit (root included) or that the saver may not write, a file of another user (unless root
    // saves: the new file would be the saver's, and its owner could lose access to it; writing
    // it in place instead would let a kill or a full disk tear it), a folder that may not be
    // written.
    void Open();

    // Appends Bytes. A failure is kept and reported by Commit; later writes then do nothing.
    void Write(std::string_view Bytes) noexcept {
        if (Bytes.size() < FRoom) {
            std::copy(Bytes.begin(), Bytes.end(), FBuffer.get() + (Piece - FRoom));
            FRoom -= Bytes.size();
        } else {
            WriteSlow(Bytes);
        }
    }

    // Gives the new file the old one's owner, group, mode and extended attributes (its ACL among
    // them, and no ACL that the folder's default would add), so that everyone who could read or
    // write the file can and nobody else; a new file gets what creating it gives (the umask or
    // the folder's default ACL). Then puts it in the old one's place and flushes the folder; a
    // folder that may be written but not read is flushed through its file system. EWriteError
    // when a write or the file's flush failed, EFCreateError when the access could not be kept
    // (a group that the saver cannot give, while the group had any access; an attribute that may
    // not be copied, other than the system's security labels) or the file could not be put in
    // place: the name holds the old file (or none, as before), the new file is gone, nothing new
    // is named in the folder.
    // EWriteError also when the folder's flush fails once the new file holds the name: the old
    // file is put back under the name (or the new name removed) and the new file removed, so
    // every program sees the old state from then on; since the file system did not confirm
    // either change, a crash before the folder is next flushed may leave either file under the
    // name, each whole. Only where the file system cannot exchange two names (NFS, for one) is
    // the old file gone by then: the new one stays under the name, not known to be on disk.
    void Commit();

    // The operating system's reason for the first failure (an errno value), 0 while none.
    int Error() const noexcept { return FError; }

    struct TState; // what an open save holds, known to SaveFile.cpp alone

private:
    static constexpr std::size_t Piece = 1 << 20;

    void WriteSlow(std::string_view Bytes) noexcept;
    void Flush() noexcept;
    void Discard() noexcept;
    [[noreturn]] void CreateFailed(int Error);
    [[noreturn]] void WriteFailed(int Error);

    AnsiString FFileName;
    std::unique_ptr<TState> FState;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FRoom = 0; // free bytes at the end of FBuffer
    int FError = 0;
};

} // namespace plimo
