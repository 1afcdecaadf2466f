// A stamp can miss a change: two writes within one tick of the file system's clock (a second
// on ext2, a few milliseconds on ext4, two seconds on FAT) leave the same size and times. A
// write after that tick moves them: a big file read after the tick of its last change keeps its
// stamp alone, a small one its bytes all the same (a change that moves no stamp, through a
// shared mapping or a write whose bytes land after its times were set, shows only in them).
// Where the file system stamps by this machine's own clock, finer than a second, that tick is
// told by the clock; elsewhere (a coarse or network file system, Windows) a file changed in the
// last few seconds counts as read within it.
#include "plimo/platform/core/internal/FileSnapshot.h"

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/internal/KeyedHash.h"
#include "plimo/platform/core/internal/Native.h"

#include <algorithm>
#include <memory>

namespace plimo {

namespace {

// Longer than any file system's tick, and than the skew of a clock on a network.
constexpr std::int64_t RecentSeconds = 3;
// The bytes are compared or digested a piece at a time, so that no copy of a big file is held.
constexpr std::size_t ComparePiece = 256 * 1024;

bool Before(std::int64_t Seconds, std::int64_t Nanoseconds, const native::TFileClock& Clock) {
    return Seconds < Clock.Seconds || (Seconds == Clock.Seconds && Nanoseconds < Clock.Nanoseconds);
}

// Whether no change from the moment Clock on can leave the open file's stamp as Stamp.
bool Settled(std::intptr_t Handle, const TFileStamp& Stamp, const native::TFileClock& Clock) {
    if (native::StampsByThisClock(Handle, Stamp) &&
        Before(Stamp.ChangedSeconds, Stamp.ChangedNanoseconds, Clock))
        return true;
    return !native::ChangedWithin(Stamp, RecentSeconds);
}

// Whether the open file's bytes before its first NUL are what Snapshot keeps of them.
bool SameBytes(std::intptr_t Handle, const TFileSnapshot& Snapshot, std::size_t Size) {
    const bool bytes = Snapshot.Check == TFileSnapshot::TCheck::Bytes;
    const std::size_t piece = std::min(ComparePiece, Size + 1);
    auto buffer = std::make_unique_for_overwrite<char[]>(piece);
    TKeyedDigest digest;
    std::size_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (!native::ReadAt(Handle, offset, buffer.get(), piece, got))
            return false;
        std::string_view part(buffer.get(), got);
        std::size_t nul = part.find('\0');
        part = part.substr(0, nul);
        if (bytes) {
            if (part.size() > Snapshot.Bytes.size() - offset ||
                Snapshot.Bytes.compare(offset, part.size(), part) != 0)
                return false;
        } else {
            digest.Add(part);
        }
        offset += part.size();
        if (Size > 0 && offset > Size)
            return false; // past the size it had: it grows, and would be read for ever
        if (got == 0 || nul != std::string_view::npos)
            break;
    }
    return bytes ? offset == Snapshot.Bytes.size() : digest.Value() == Snapshot.Digest;
}

} // namespace

void ChooseCheck(TFileSnapshot& Snapshot, std::string_view Bytes, std::intptr_t Handle,
                 const native::TFileClock& Before) {
    Snapshot.Bytes.clear();
    Snapshot.Digest = 0;
    if (static_cast<std::uint64_t>(Snapshot.Stamp.Size) <= SnapshotBytesUpTo &&
        Bytes.size() <= SnapshotBytesUpTo) {
        Snapshot.Check = TFileSnapshot::TCheck::Bytes;
        Snapshot.Bytes.assign(Bytes);
    } else if (!Settled(Handle, Snapshot.Stamp, Before)) {
        Snapshot.Check = TFileSnapshot::TCheck::Digest;
        TKeyedDigest digest;
        digest.Add(Bytes);
        Snapshot.Digest = digest.Value();
    } else {
        Snapshot.Check = TFileSnapshot::TCheck::Stamp;
    }
}

bool StillAsSeen(std::intptr_t Handle, const TFileSnapshot& Snapshot, bool Renamed, bool Bytes) {
    TFileStamp now;
    if (!Snapshot.Stamp.Exists || !native::StampOfHandle(Handle, now))
        return false;
    const TFileStamp& then = Snapshot.Stamp;
    if (!now.SameFile(then) || !now.SameWrite(then) || !now.Regular)
        return false;
    if (!Renamed && !now.SameChange(then))
        return false;
    return !Bytes || Snapshot.Check == TFileSnapshot::TCheck::Stamp ||
           SameBytes(Handle, Snapshot, static_cast<std::size_t>(now.Size));
}

bool StampTellsLaterChanges(const AnsiString& FileName, const TFileStamp& Placed) {
    native::TReadFile file;
    try {
        if (file.Open(FileName) != native::TReadFile::TOpen::Opened)
            return false;
    } catch (const EConvertError&) {
        return false;
    }
    // The clock that stamps the file stood at its change time when it took the name; a write
    // since then set its modification time to that or later.
    return native::StampsByThisClock(file.Handle(), Placed) &&
           Before(Placed.ModifiedSeconds, Placed.ModifiedNanoseconds,
                  {Placed.ChangedSeconds, Placed.ChangedNanoseconds});
}

bool internal::PathStillAsSeen(const AnsiString& FileName, const TFileSnapshot& Snapshot) {
    native::TReadFile file;
    switch (file.Open(FileName)) {
    case native::TReadFile::TOpen::NoFile:
        return !Snapshot.Stamp.Exists;
    case native::TReadFile::TOpen::Failed:
        return false;
    case native::TReadFile::TOpen::Opened:
        break;
    }
    return StillAsSeen(file.Handle(), Snapshot, false);
}

} // namespace plimo
