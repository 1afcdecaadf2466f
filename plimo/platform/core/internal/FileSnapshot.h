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

// Files up to this size keep their bytes; bigger ones a digest, and only when recent.
inline constexpr std::size_t SnapshotBytesUpTo = 64 * 1024;

// Snapshot's check for a load that read Bytes (the file's bytes before its first NUL).
void ChooseCheck(TFileSnapshot& Snapshot, std::string_view Bytes);

// Whether the open file Handle (a descriptor on Linux, a HANDLE on Windows) is still what
// Snapshot saw: the same file with the same size and modification time, the same change time
// unless Renamed (a rename sets it anew; Windows keeps none), and the same bytes where the
// snapshot keeps them, read through Handle.
bool StillAsSeen(std::intptr_t Handle, const TFileSnapshot& Snapshot, bool Renamed);

namespace internal {
// Whether FileName names what Snapshot saw: the same regular file, unchanged, or still no
// regular file when there was none. EConvertError for a name with no native form. The shared
// core exports it for the store's own library alone: no installed header declares it.
PLIMO_API bool PathStillAsSeen(const AnsiString& FileName, const TFileSnapshot& Snapshot);
} // namespace internal

} // namespace plimo
