// A stamp can miss a change: two writes within one tick of a coarse clock (a second on ext2,
// some milliseconds on ext4, two seconds on FAT) leave the same size and times. A change after
// the tick of the stamp's change time cannot: only a file changed moments before it was read
// needs its bytes.
#include "plimo/platform/core/internal/FileSnapshot.h"

#include "plimo/platform/core/internal/KeyedHash.h"
#include "plimo/platform/core/internal/Native.h"

namespace plimo {

namespace {

// Longer than any file system's tick, and than the skew of a clock on a network.
constexpr std::int64_t RecentSeconds = 3;

} // namespace

void ChooseCheck(TFileSnapshot& Snapshot, std::string_view Bytes) {
    Snapshot.Bytes.clear();
    Snapshot.Digest = 0;
    if (static_cast<std::uint64_t>(Snapshot.Stamp.Size) <= SnapshotBytesUpTo &&
        Bytes.size() <= SnapshotBytesUpTo) {
        Snapshot.Check = TFileSnapshot::TCheck::Bytes;
        Snapshot.Bytes.assign(Bytes);
    } else if (native::ChangedWithin(Snapshot.Stamp, RecentSeconds)) {
        Snapshot.Check = TFileSnapshot::TCheck::Digest;
        TKeyedDigest digest;
        digest.Add(Bytes);
        Snapshot.Digest = digest.Value();
    } else {
        Snapshot.Check = TFileSnapshot::TCheck::Stamp;
    }
}

bool StillAsSeen(std::intptr_t Handle, const TFileSnapshot& Snapshot, bool Renamed) {
    TFileStamp now;
    if (!Snapshot.Stamp.Exists || !native::StampOfHandle(Handle, now))
        return false;
    const TFileStamp& then = Snapshot.Stamp;
    if (now.Device != then.Device || now.Inode != then.Inode || now.Size != then.Size ||
        now.ModifiedSeconds != then.ModifiedSeconds ||
        now.ModifiedNanoseconds != then.ModifiedNanoseconds || !now.Regular)
        return false;
    if (!Renamed && (now.ChangedSeconds != then.ChangedSeconds ||
                     now.ChangedNanoseconds != then.ChangedNanoseconds))
        return false;
    if (Snapshot.Check == TFileSnapshot::TCheck::Stamp)
        return true;
    std::string bytes;
    if (!native::ReadBeforeNul(Handle, static_cast<std::size_t>(now.Size), bytes))
        return false;
    if (Snapshot.Check == TFileSnapshot::TCheck::Bytes)
        return bytes == Snapshot.Bytes;
    TKeyedDigest digest;
    digest.Add(bytes);
    return digest.Value() == Snapshot.Digest;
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
