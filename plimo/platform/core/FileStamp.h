// What tells one state of a file from another, on its own so that the library's floor can speak
// of it without the file routines above it.
#pragma once

#include <cstdint>

namespace plimo {

// Which file it is, its size, and its modification and change times (the change time no program
// can set back). Two missing files have equal stamps.
struct TFileStamp {
    bool Exists = false;
    bool Regular = false; // a file, not a folder or a device: what FileExists asks
    std::uint64_t Device = 0, Inode = 0;
    std::int64_t Size = 0, ModifiedSeconds = 0, ModifiedNanoseconds = 0;
    std::int64_t ChangedSeconds = 0, ChangedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;

    // The same file, whatever was done to it since.
    bool SameFile(const TFileStamp& Other) const noexcept {
        return Device == Other.Device && Inode == Other.Inode;
    }
    // The same size and modification time: no write since, unless one set the time back.
    bool SameWrite(const TFileStamp& Other) const noexcept {
        return Size == Other.Size && ModifiedSeconds == Other.ModifiedSeconds &&
               ModifiedNanoseconds == Other.ModifiedNanoseconds;
    }
    // The same change time, which a rename of the file moves too.
    bool SameChange(const TFileStamp& Other) const noexcept {
        return ChangedSeconds == Other.ChangedSeconds &&
               ChangedNanoseconds == Other.ChangedNanoseconds;
    }
};

} // namespace plimo
