// The line records of a TStringList and its hash index, which finds the first line of a name
// without a scan and is kept valid across every edit of the lines. Part of TStringList's inner
// working.
#pragma once

#include "plimo/platform/core/internal/EntryNames.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace plimo {

// A line: its bytes live in a block that the list owns.
struct TLine {
    const char* Ptr;
    std::uint32_t Len;
    // Where the name ends, NoName, or NameUnknown until it is first asked for.
    mutable std::uint32_t Name;

    static constexpr std::uint32_t NameUnknown = 0xFFFFFFFFu;

    std::string_view Text() const noexcept { return {Ptr, Len}; }
    bool HasName() const noexcept {
        if (Name == NameUnknown)
            Name = Len ? FindNameEnd(Text()) : NoName;
        return Name != NoName;
    }
    // The text before the name's "="; only for a line that HasName.
    std::string_view NameText() const noexcept { return {Ptr, Name}; }
};

// The distance from a name's home slot beyond which a table of Slots slots, under the public
// hash, is taken for a flood of names aimed at that hash: honest names never reach it.
std::size_t FloodDistance(std::size_t Slots) noexcept;

// Answers "the first line whose name matches" over Lines, which the owner edits and then tells
// the index about. The index is built on the first Find after a Reset; an edit renumbers the
// lines it holds lazily (a short list of shifts, applied to all at once now and then), and
// rebuilds nothing. Find may run in several threads at once while nothing edits the lines: the
// first one builds the index and the others wait for it.
class TLineIndex {
public:
    explicit TLineIndex(const std::vector<TLine>& Lines) noexcept : FLines(Lines) {}
    TLineIndex(const TLineIndex&) = delete;
    TLineIndex& operator=(const TLineIndex&) = delete;

    // Index of the first line whose name matches Name (NamesMatch), or -1.
    int Find(std::string_view Name) const;
    // The lines were replaced or cleared: the index is built again when next needed.
    void Reset() noexcept;
    // Builds the index now unless it is built: every line's name end is known from then on
    // until the lines next change, and threads that read the lines may read the ends at once.
    void Ready() const;
    // Whether the index is built now; edits while it is not need not tell it.
    bool Built() const noexcept { return FValid.load(std::memory_order_relaxed); }
    // Line At has just been inserted before the line that was at At (or appended).
    void Inserted(std::size_t At) noexcept;
    // Line At is about to be erased; call this while it is still there.
    void Erasing(std::size_t At) noexcept;
    // Whether the index has left the public hash for the keyed one: a file that aims at it.
    bool Keyed() const noexcept;

private:
    struct TSlot {
        std::uint32_t Hash; // top bit: a later line may have the same name
        std::uint32_t Ref;  // a line number (see Position) or Empty
    };
    // Lines numbered from From on stand By further down now.
    struct TShift {
        std::int64_t From;
        std::int64_t By;
    };

    std::size_t Position(std::uint32_t Ref) const noexcept;
    std::size_t Shifted(std::uint32_t Ref) const noexcept;
    std::uint32_t RefFor(std::size_t Position);
    void Release(std::uint32_t Ref) noexcept;
    std::size_t ShiftAt(std::int64_t At) const noexcept;
    void Shift(std::size_t From, int By);
    void Flush() noexcept;
    void BeforeEdit();
    void BuildOnce() const;
    void Build() const;
    std::size_t Home(std::uint32_t Hash) const noexcept;
    std::size_t Slot(std::string_view Name, std::uint32_t Hash) const noexcept;
    std::size_t Slot(std::string_view Name, std::uint32_t Hash, std::size_t& At) const noexcept;
    void Put(std::uint32_t Hash, std::uint32_t Ref) const noexcept;
    void Claim(std::string_view Name, std::uint32_t Hash, std::uint32_t Line) const;
    void Grow() const;
    bool TooLong() const noexcept;
    void KeepRunsShort() const;
    void UseKeyedHash() const;
    std::uint32_t HashOf(std::string_view Name) const noexcept;
    void Remove(std::size_t Slot) noexcept;

    const std::vector<TLine>& FLines;
    mutable std::vector<TSlot> FSlots;
    mutable std::size_t FUsed = 0;
    mutable std::size_t FFarthest = 0; // the longest way from a home to its slot
    mutable bool FCrowded = false;     // more than MaxSameHash names share a public hash
    mutable bool FKeyed = false;       // names hashed with KeyedNameHash, not NameHash
    // Set, with release, once the slots are built; FBuilding lets one thread build them.
    mutable std::atomic<bool> FValid = false;
    mutable std::mutex FBuilding;
    // Since the slots last held plain positions: the edits' shifts, and the positions of lines
    // that no shifted number reaches (a line inserted among others), kept up to date directly.
    std::vector<TShift> FShifts;
    std::vector<std::uint32_t> FRecent;
    std::vector<std::uint32_t> FFree; // recent positions that no slot holds
    std::size_t FEdits = 0;
};

} // namespace plimo
