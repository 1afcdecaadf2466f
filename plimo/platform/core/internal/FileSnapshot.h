// What a load saw of a file, so that a later look or save can tell whether another program has
// changed it since: which file, its size and times, and, where those could miss a change, its
// bytes or a keyed digest of them. Part of the store's inner working.
#pragma once

#include "plimo/platform/core/Export.h"
#include "plimo/platform/core/FileStamp.h"
#include "plimo/platform/core/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plimo {

struct TFileSnapshot {
    // How a later look tells a change: the stamp alone, or the stamp and the bytes (a small
    // file) or their digest (a big file changed moments before it was read, when a change within
    // the same tick of the file system's clock would keep the stamp).
    enum class TCheck : unsigned char { Stamp, Bytes, Digest };

    TFileStamp Stamp; // Exists false: there was no file
    TCheck Check = TCheck::Stamp;
    std::string Bytes;        // TCheck::Bytes: the file's bytes before its first NUL
    std::uint64_t Digest = 0; // TCheck::Digest: their keyed digest (KeyedHash.h)
};

// Files up to this size keep their bytes; bigger ones a digest, and only when read within the
// tick of their last change.
inline constexpr std::size_t SnapshotBytesUpTo = 64 * 1024;

namespace native {
struct TFileClock;
}

// Snapshot's check for a load that read Bytes (the file's bytes before its first NUL) through
// Handle, having looked at the clock (native::FileClockNow) just before it took the stamp.
void ChooseCheck(TFileSnapshot& Snapshot, std::string_view Bytes, std::intptr_t Handle,
                 const native::TFileClock& Before);

// Whether the open file Handle (a descriptor on Linux, a HANDLE on Windows) is still what
// Snapshot saw: the same file with the same size and modification time, the same change time
// unless Renamed (a rename sets it anew; Windows keeps none), and, with Bytes, the same bytes
// where the snapshot keeps them, read through Handle. A check without Bytes tells every change
// that moved the stamp; some changes move none even after the clock's tick (a write whose times
// were set as it began and whose bytes land later, one through a shared mapping of a page
// already written), so a save reads the bytes at its last check, where they show whatever has
// landed by then.
bool StillAsSeen(std::intptr_t Handle, const TFileSnapshot& Snapshot, bool Renamed,
                 bool Bytes = true);

// After a save that put a new file under FileName: whether Placed, the file's stamp as it took
// the name, alone tells every later change to it. So where the file system stamps by this
// machine's clock and the file's last write came before the tick in which it took the name
// (which a save that flushes a big file spans): a write since would have moved its
// modification time.
bool StampTellsLaterChanges(const AnsiString& FileName, const TFileStamp& Placed);

namespace internal {
// Whether FileName names what Snapshot saw: the same regular file, unchanged, or still no
// regular file when there was none. EConvertError for a name with no native form. The shared
// core exports it for the store's own library alone: no installed header declares it.
PLIMO_API bool PathStillAsSeen(const AnsiString& FileName, const TFileSnapshot& Snapshot);
} // namespace internal

} // namespace plimo
