// TSaveFile: replaces a file as one piece, shaped like QSaveFile: Open, Write, Commit. Until
// Commit the new bytes live in an unnamed file in the target's folder; Commit flushes it, puts it
// in the target's place and flushes the folder. POSIX only.
#pragma once

#include "plimo/platform/core/FileSnapshot.h"
#include "plimo/platform/core/KeyedHash.h"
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

    // Finds the file to replace and makes the new one. A symbolic link is followed only when it
    // belongs to the saver or to root, and only if it is still the link examined once its target
    // is read, so the link stays a link and its target is replaced; anyone else's link might have
    // been planted by whoever else may write its folder. The new file can be opened by no one but
    // the saver until it holds the old file's owner, group and mode; where the group cannot be
    // kept, the group's bits go. A new file gets the mode that creating it would give. Removes
    // earlier saves' temporary files of this name (".NAME.XXXXXXXX") that no running save holds.
    // EFCreateError, nothing changed: the name has no native form, a link the rule refuses or
    // swapped meanwhile, a loop of links, no folder, no regular file at the end, a file without any
    // write bit (root included) or that the saver may not write, a folder that may not be written.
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

    // Puts the new file in the old one's place and flushes the folder. EWriteError when a write
    // or the file's flush failed, EFCreateError when it could not be put in place, or when what
    // the exchange took from the name is not the file Open checked (see below): the name holds
    // the old file (or none, as before), the new file is gone, nothing new is named in the folder.
    // EWriteError also when the folder's flush fails once the new file holds the name: the old
    // file is put back under the name (or the new name removed) and the new file removed, so
    // every program sees the old state from then on; since the file system did not confirm
    // either change, a crash before the folder is next flushed may leave either file under the
    // name, each whole. Only where the file system cannot exchange two names (NFS, for one) is
    // the old file gone by then: the new one stays under the name, not known to be on disk.
    void Commit();

    // The operating system's reason for the first failure (an errno value), 0 while none.
    int Error() const noexcept { return FError; }

    // --- Replacing only the file that was read ------------------------------------------------
    // Whatever Commit finds swapped in at the name once it has exchanged the two files (another
    // program's save, a folder, a FIFO) goes back: Commit then raises EFCreateError, and
    // TryCommit answers false for a regular file, so that the caller can save again.

    // Makes the save replace only the file that Snapshot (of a load, or of an earlier save)
    // saw, or create one only where it saw none: Open, and TryCommit just before and just after
    // its exchange, check that the file is still that. Call before Open; Snapshot must outlive
    // the save.
    void Expect(const TFileSnapshot& Snapshot) noexcept { FExpected = &Snapshot; }
    // After Open: the file found is not the one Expect was given, so TryCommit will answer false.
    bool Stale() const noexcept { return FStale; }
    // As Commit, but false where Commit would fail because the file under the name is not the
    // one Open checked (another regular file) or, after Expect, no longer what the snapshot saw:
    // the name then holds what it held and the new file is gone. Raises as Commit otherwise.
    bool TryCommit();
    // After a TryCommit that answered true: the new file's stamp as it took the name, and (after
    // Expect) the keyed digest of every byte written.
    const TFileStamp& Placed() const noexcept { return FPlaced; }
    std::uint64_t Digest() const noexcept { return FDigest.Value(); }

    struct TState; // what an open save holds, known to SaveFile.cpp alone

private:
    static constexpr std::size_t Piece = 1 << 20;

    void WriteSlow(std::string_view Bytes) noexcept;
    void Flush() noexcept;
    void Discard() noexcept;
    [[noreturn]] void CreateFailed(int Error);
    [[noreturn]] void WriteFailed(int Error);

    AnsiString FFileName;
    const TFileSnapshot* FExpected = nullptr;
    bool FStale = false;
    TFileStamp FPlaced;
    TKeyedDigest FDigest; // of the bytes written, when a snapshot is expected
    std::unique_ptr<TState> FState;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FRoom = 0; // free bytes at the end of FBuffer
    int FError = 0;
};

} // namespace plimo
