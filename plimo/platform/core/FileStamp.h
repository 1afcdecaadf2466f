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
};

} // namespace plimo
