// What the portable half of TSaveFile (SaveFile.cpp) asks of the platform's half, besides the
// private steps that SaveFile.h declares (FindTarget, TargetAsExpected, PrepareNewFile,
// PlaceNewFile, WriteOut, Discard): the system's names and errors, and the temporary names of
// new files, whose rules SaveFile.cpp keeps once for both. Inner working of the library: not
// installed, nothing of it exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plimo::native {

// A name in a folder as the system's calls take it: bytes on Linux, UTF-16 on Windows.
#if defined(_WIN32)
using TNameChar = wchar_t;
#else
using TNameChar = char;
#endif
using TName = std::basic_string<TNameChar>;
using TNameView = std::basic_string_view<TNameChar>;

// The longest name a folder holds: 255 bytes on Linux, 255 UTF-16 units on Windows.
constexpr std::size_t MaxName = 255;

// --- The platform's ---------------------------------------------------------------------------

// Whether two names are one name in a folder: byte for byte on Linux, case-insensitively on
// Windows.
bool SameName(TNameView A, TNameView B) noexcept;
// N random bytes for a temporary name, without waiting for the system's generator; false when
// it has none at hand.
bool NameRandomBytes(unsigned char* P, std::size_t N) noexcept;
// The reason a failure gives when the system gave none.
int UnknownError() noexcept;
// The reason Commit gives when the name no longer holds the file that Open checked.
int SwappedError() noexcept;

// --- Kept once in SaveFile.cpp -------------------------------------------------------------------

// Temporary names are ".NAME" shortened so that the whole name fits where the file's own name
// did, then the store's marker, which no user would give a file of theirs, and eight letters or
// digits: the clean-up of killed saves looks at these names alone.
constexpr std::size_t SuffixLength = 8;
// ".NAME.plimo-save-", the start of every temporary name of Name.
TName TemporaryPrefix(TNameView Name);
// Whether Name is a temporary name that starts with Prefix.
bool IsTemporaryName(TNameView Name, TNameView Prefix) noexcept;
// A new temporary name of Name, with a random end.
TName TemporaryName(TNameView Name);

// Which of the temporary names of a file that a listing of its folder shows the clean-up of
// killed saves looks at: StalePerSave of them at most, picked at random among all, each with the
// same chance, so that a folder full of look-alikes costs each save a listing and no more, and
// what killed saves left still goes within a few saves, however many files that no save may
// remove lie in the way.
class TStalePicker {
public:
    static constexpr std::size_t StalePerSave = 16;

    explicit TStalePicker(TNameView Name);
    // A name from the listing: kept or not, at random, if it is one of the file's temporary ones.
    void Offer(TNameView Found);
    const std::vector<TName>& Picked() const noexcept { return FPicked; }

private:
    TName FPrefix;
    std::vector<TName> FPicked;
    std::size_t FSeen = 0;
    std::uint64_t FRandom = 0;
};

} // namespace plimo::native
