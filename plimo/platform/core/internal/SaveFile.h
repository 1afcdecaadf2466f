// TSaveFile: replaces a file as one piece, shaped like QSaveFile: Open, Write, Commit. Until
// Commit the new bytes live in an unnamed file in the target's folder; Commit flushes it, puts it
// in the target's place and flushes the folder. SaveFile.cpp holds what is the same everywhere;
// Linux (SaveFileLinux.cpp and the files it names) and Windows (SaveFileWindows.cpp) keep the
// same promises by their own means; where Windows differs, its paragraph says how.
#pragma once

#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/core/internal/FileSnapshot.h"
#include "plimo/platform/core/internal/KeyedHash.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace plimo {

class TSaveFile {
public:
    // Nothing happens before Open. FileName is in the system code page.
    explicit TSaveFile(AnsiString FileName);
    // Without a successful Commit the new file goes and the old one stays as it was.
    ~TSaveFile();
    TSaveFile(const TSaveFile&) = delete;
    TSaveFile& operator=(const TSaveFile&) = delete;

    // Finds the file to replace and makes the new one. A symbolic link is followed only when it
    // belongs to the saver or to root, and only if it is still the link examined once its target
    // is read, so the link stays a link and its target is replaced; anyone else's link might have
    // been planted by whoever else may write its folder. The new file can be opened by no one but
    // the saver until Commit gives it the old file's access; it is unnamed where the file system
    // allows, otherwise it has a temporary name (".NAME.plimo-save-XXXXXXXX") and mode 0600 from
    // its creation. Removes what killed saves left of this name: files under that marker that
    // belong to the saver, have no other name and no running save holds; each save looks at 16
    // of them at most, picked at random, and none while another save is changing the folder's
    // names. EFCreateError, nothing changed: the name has no native
    // form, a link the rule refuses or swapped meanwhile, a loop of links, no folder, no regular
    // file at the end, a file without any write bit (root included) or that the saver may not
    // write, a file of another user (unless root saves: the new file would be the saver's, and
    // its owner could lose access to it; writing it in place instead would let a kill or a full
    // disk tear it), a folder that may not be written.
    //
    // On Windows the new file has its temporary name from the start, but it is
    // opened with no sharing, so no one else can open it, and it is marked for deletion until
    // Commit, so a killed save leaves nothing; earlier saves' files that no running save holds
    // are removed, 16 at most, picked at random, as on Linux. It takes the old file's attributes
    // and access list (DACL) before it can have the name; its owner is the saver, since giving a
    // file to another takes a privilege. A new file gets the folder's inherited access. Links are
    // followed wherever they lead: making a symbolic link takes a privilege there, and Windows has
    // no protected-links rule. EFCreateError, nothing changed: the name has no CP932 form, no
    // folder, a folder or device at the name, a file with the read-only attribute (administrators
    // included) or whose access list denies the saver writing, a folder that may not be written.
    void Open();

    // Appends Bytes. A failure is kept and reported by Commit; later writes then do nothing.
    void Write(std::string_view Bytes) noexcept {
        if (Bytes.size() < FRoom) {
            std::copy(Bytes.begin(), Bytes.end(), FBuffer.get() + (PieceSize - FRoom));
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
    // not be copied, other than the system's security labels), when the file could not be put
    // in place, or when what the exchange took from the name is not the file Open checked (see
    // below): the name holds the old file (or none, as before), the new file is gone, nothing new
    // is named in the folder.
    // EWriteError also when the folder's flush fails once the new file holds the name (for any
    // reason but that the file system cannot flush folders at all): the old file is put back
    // under the name (or the new name removed) and the new file removed, so every program sees
    // the old state from then on; since the file system did not confirm either change, a crash
    // before the folder is next flushed may leave either file under the name, each whole. Only
    // where the file system cannot exchange two names (NFS, for one) is the old file gone by
    // then: the new one stays under the name, not known to be on disk. Where the file system
    // refuses putting the old file back as well (it turned read-only), the new file stays under
    // the name and the old one beside it under a temporary name, both whole, until a later save
    // removes it.
    // An exchange of the two names that fails for any reason but that the file system has none
    // fails the save with EFCreateError; where it has none, the new file is renamed over the old.
    // Calls that a signal interrupts are tried again.
    //
    // The saves of this store in one folder take turns at changing its names, through a lock on
    // the folder, so that no interleaving of them undoes a save that succeeded. A save waits for
    // its turn up to about three seconds; where another program holds the lock longer (anyone
    // who may read the folder can), the save goes on without its turn, checked as ever against
    // the file it expects, rather than fail for a lock nobody may be waiting on.
    // On Windows the turn is a mutex of the user's session named after the folder (saves in
    // other sessions do not take turns with these, and meet them as before), taken over when its
    // holder died, and waited for the same three seconds.
    //
    // On Windows, which has no flush of a folder, the new file is renamed over the name through
    // its own write-through handle (what MoveFileEx's write-through does): the name holds the
    // old file or the new one, each whole, and the rename is on disk when Commit returns. A
    // rename that the system refuses fails with EFCreateError (for another program's hold on
    // the old file, only once it has been waited out: see below): the old file stays under the
    // name and the new one goes.
    void Commit();

    // The operating system's reason for the first failure, 0 while none: an errno value on
    // Linux, a GetLastError value on Windows.
    int Error() const noexcept { return FError; }

    // --- Replacing only the file that was read ------------------------------------------------
    // Whatever Commit finds swapped in at the name once it has exchanged the two files (another
    // program's save, a folder, a FIFO) goes back: Commit then raises EFCreateError, and
    // TryCommit answers false for a regular file, so that the caller can save again.

    // Makes the save replace only the file that Snapshot (of a load, or of an earlier save)
    // saw, or create one only where it saw none: Open, and TryCommit just before and just after
    // its exchange, check that the file is still that. Call before Open; Snapshot must outlive
    // the save. Digest false: no digest of the bytes written is kept (a caller that can make
    // it from what it wrote, where it needs one).
    void Expect(const TFileSnapshot& Snapshot, bool Digest = true) noexcept {
        FExpected = &Snapshot;
        FDigesting = Digest;
    }
    // After Open: the file found is not the one Expect was given, or other saves kept putting
    // their files under the name while Open looked (where a save without Expect fails with
    // EFCreateError, EAGAIN), so TryCommit will answer false.
    bool Stale() const noexcept { return FStale; }
    // As Commit, but false where Commit would fail because the file under the name is not the
    // one Open checked (another regular file) or, after Expect, no longer what the snapshot saw:
    // the name then holds what it held and the new file is gone. Raises as Commit otherwise.
    bool TryCommit();
    // After a TryCommit that answered true: the new file's stamp as it took the name, and (after
    // Expect with Digest) the keyed digest of every byte written.
    const TFileStamp& Placed() const noexcept { return FPlaced; }
    std::uint64_t Digest() const noexcept { return FDigest.Value(); }
    //
    // On Windows, which can neither exchange two names nor tell what a rename replaced, the file
    // is checked (volume serial number, file index, size, last write time, and the bytes or
    // digest where the snapshot keeps them) once more just before the rename, after the new file
    // is flushed, and nothing after it. From that check it is held open shared for reading
    // alone, so that no other program can write into it, rename over it or remove it; the hold
    // ends in the call before the rename, since the rename must remove the file. What another
    // program saves in the moment between those two calls is replaced; a save of this store in
    // the same session waits for its turn meanwhile (above). Where there was no file,
    // the rename does not replace one that another program made meanwhile. While another
    // program holds the file open for writing, it cannot be held: a save after Expect then
    // answers false, a plain one checks only that it is the file Open found. A rename refused
    // because another program has the file open (another save's look, a load, any reader) or
    // is removing it is tried again, the name looked at anew each time, for up to about a
    // second; then a save after Expect answers false, as one that met other saves, and a plain
    // one fails with EFCreateError (ERROR_SHARING_VIOLATION). Windows says "access denied" for
    // such a hold as for a refusal for good: the right to remove the file is asked for alone,
    // with every sharing allowed, and where that is refused too (an access list) the save fails
    // at once with the rename's reason. A file marked read-only since Open fails it at once as
    // well (ERROR_FILE_READ_ONLY), also where the rename would take it (Wine's). The new file's
    // last write time is set as its writing ends, so that Placed is what a later load finds.

private:
    static constexpr std::size_t PieceSize = 1 << 20;

    struct TState; // what an open save holds, known to the platform's half alone

    // Forgets the last save and its outcome: the start of every Open.
    void Restart() noexcept;
    void WriteSlow(std::string_view Bytes) noexcept;
    void Flush() noexcept;

    // The platform's half (SaveFileLinux.cpp, SaveFileWindows.cpp), which fails through
    // CreateFailed and WriteFailed. Finds the file FFileName names and checks that it may be
    // replaced; makes FState.
    void FindTarget();
    // Whether the file found is what FExpected saw.
    bool TargetAsExpected();
    // Makes the new file, after removing what killed saves left.
    void PrepareNewFile();
    // Flushes the new file and gives it the name; false, the name holding what it held, when
    // the name no longer holds what Open checked. Sets FPlaced.
    bool PlaceNewFile();
    // Writes all N bytes at P into the new file; false, with the system's reason in FError, when
    // a write fails.
    bool WriteOut(const char* P, std::size_t N) noexcept;
    // Lets go of the save: the new file goes unless it holds the name.
    void Discard() noexcept;
    [[noreturn]] void CreateFailed(int Error);
    [[noreturn]] void WriteFailed(int Error);

    AnsiString FFileName;
    const TFileSnapshot* FExpected = nullptr;
    bool FDigesting = false;
    bool FStale = false;
    TFileStamp FPlaced;
    TKeyedDigest FDigest; // of the bytes written, when FDigesting
    std::unique_ptr<TState> FState;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FRoom = 0; // free bytes at the end of FBuffer
    int FError = 0;
};

} // namespace plimo
