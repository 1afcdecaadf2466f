// The index is an open-addressed table of (name hash, line) sized by the entries it holds. A
// slot's line is a number that Position turns into the line's place now: an insert or delete
// among the lines adds one shift ("numbers from here on move by one") instead of renumbering
// every slot, so an edit costs what the line array's own move costs. After many edits the
// shifts are applied to all slots at once.
#include "plimo/platform/core/internal/LineIndex.h"

#include <algorithm>
#include <bit>

namespace plimo {

namespace {

constexpr std::uint32_t Empty = 0xFFFFFFFFu;
constexpr std::uint32_t RecentBit = 0x80000000u; // Ref: an index into the recent positions
constexpr std::uint32_t SharedBit = 0x80000000u; // Hash: the name may have later lines
constexpr std::uint32_t HashBits = 0x7FFFFFFFu;
constexpr std::size_t NoSlot = static_cast<std::size_t>(-1);
// Edits between two renumberings: lookups meanwhile search the shifts, so keep them few.
constexpr std::size_t MaxEdits = 1024;
// More names than this under one value of the public hash: a file that aims at it, since a
// uniform hash gives nine of ten million names one value with a chance of about 1e-17. Each
// such name costs every later one a comparison of names, so the index leaves that hash for the
// keyed one at once.
constexpr std::size_t MaxSameHash = 8;

// Two thirds full; a table of fewer entries, at most 1.5 MB, which stays in a core's own cache
// and whose memory does not count, under a third: at two thirds a search walks about twice as
// far, which is most of what a look-up there costs.
std::size_t CapacityFor(std::size_t Entries) noexcept {
    return Entries < 65536 ? 3 * Entries + 16 : Entries + Entries / 2 + 1;
}

} // namespace

std::size_t FloodDistance(std::size_t Slots) noexcept {
    // At a load of 3/4, the most an edit lets a table reach before it grows, a uniform hash
    // leaves a name d slots or more from its home with a chance that falls by a factor of
    // exp(3/4 - 1 - ln 3/4), about e^-0.038, a slot: 18 more slots for each doubling of the
    // table keep up with its growing number of runs, and 320 put the chance that honest names
    // reach it near one in a billion. (Tables filled at random to 3/4 reach 40-200 at 13,000
    // slots, 130-250 at 1.3 million; the flood defence above fires at 570 and 700.)
    return 18 * static_cast<std::size_t>(std::bit_width(Slots)) + 320;
}

bool TLineIndex::Keyed() const noexcept {
    return FKeyed;
}

void TLineIndex::Ready() const {
    if (!FValid.load(std::memory_order_acquire))
        BuildOnce();
}

// Where the line of Ref stands now.
inline std::size_t TLineIndex::Position(std::uint32_t Ref) const noexcept {
    if (Ref & RecentBit)
        return FRecent[Ref & ~RecentBit];
    return FShifts.empty() ? Ref : Shifted(Ref);
}

inline std::uint32_t TLineIndex::HashOf(std::string_view Name) const noexcept {
    return (FKeyed ? KeyedNameHash(Name) : NameHash(Name)) & HashBits;
}

inline std::size_t TLineIndex::Home(std::uint32_t Hash) const noexcept {
    return static_cast<std::size_t>((std::uint64_t{Hash & HashBits} * FSlots.size()) >> 31);
}

// The slot of Name, or NoSlot; At takes the slot's line.
inline std::size_t TLineIndex::Slot(std::string_view Name, std::uint32_t Hash,
                                    std::size_t& At) const noexcept {
    const TSlot* slots = FSlots.data();
    std::size_t cap = FSlots.size();
    // No slot lies further from its home than FFarthest: a search stops there.
    std::size_t i = Home(Hash);
    for (std::size_t distance = 0; distance <= FFarthest;
         ++distance, i = i + 1 == cap ? 0 : i + 1) {
        const TSlot s = slots[i];
        if (s.Ref == Empty)
            return NoSlot;
        if ((s.Hash & HashBits) == Hash) {
            std::size_t at = Position(s.Ref);
            if (NamesMatch(FLines[at].NameText(), Name)) {
                At = at;
                return i;
            }
        }
    }
    return NoSlot;
}

std::size_t TLineIndex::Slot(std::string_view Name, std::uint32_t Hash) const noexcept {
    std::size_t at;
    return Slot(Name, Hash, at);
}

int TLineIndex::Find(std::string_view Name) const {
    Ready();
    std::size_t at = 0;
    return Slot(Name, HashOf(Name), at) == NoSlot ? -1 : static_cast<int>(at);
}

void TLineIndex::Reset() noexcept {
    std::vector<TSlot>().swap(FSlots);
    FUsed = 0;
    FFarthest = 0;
    FCrowded = false;
    FKeyed = false;
    FValid.store(false, std::memory_order_relaxed);
    FShifts.clear();
    FRecent.clear();
    FFree.clear();
    FEdits = 0;
}

void TLineIndex::Inserted(std::size_t At) noexcept {
    if (!FValid.load(std::memory_order_relaxed))
        return;
    try {
        if (At + 1 < FLines.size()) {
            BeforeEdit();
            Shift(At, +1);
            ++FEdits;
        } else if (FRecent.size() >= MaxEdits) {
            Flush(); // an append moves nothing; it may need a recent position all the same
        }
        const TLine& line = FLines[At];
        if (!line.HasName())
            return;
        if ((FUsed + 1) * 4 > FSlots.size() * 3)
            Grow();
        std::uint32_t hash = HashOf(line.NameText());
        std::size_t s = Slot(line.NameText(), hash);
        if (s == NoSlot) {
            Put(hash, RefFor(At));
            KeepRunsShort();
            return;
        }
        // The name had an entry already: one of the two lines is now a later one.
        FSlots[s].Hash |= SharedBit;
        if (Position(FSlots[s].Ref) > At) {
            Release(FSlots[s].Ref);
            FSlots[s].Ref = RefFor(At);
        }
    } catch (...) {
        Reset(); // built again on the next look-up
    }
}

void TLineIndex::Erasing(std::size_t At) noexcept {
    if (!FValid.load(std::memory_order_relaxed))
        return;
    try {
        BeforeEdit();
        const TLine& line = FLines[At];
        std::size_t s = NoSlot;
        if (line.HasName()) {
            s = Slot(line.NameText(), HashOf(line.NameText()));
            if (s != NoSlot && Position(FSlots[s].Ref) != At)
                s = NoSlot; // a later line of a name whose entry stays
        }
        // Only the first line of a name that has later ones hands its place on.
        std::size_t next = NoSlot;
        if (s != NoSlot && (FSlots[s].Hash & SharedBit)) {
            for (std::size_t q = At + 1; q < FLines.size(); ++q) {
                const TLine& later = FLines[q];
                if (later.HasName() && later.Name == line.Name &&
                    NamesMatch(later.NameText(), line.NameText())) {
                    next = q;
                    break;
                }
            }
        }
        Shift(At + 1, -1);
        ++FEdits;
        if (s == NoSlot)
            return;
        Release(FSlots[s].Ref);
        if (next == NoSlot)
            Remove(s);
        else
            FSlots[s].Ref = RefFor(next - 1);
    } catch (...) {
        Reset();
    }
}

// Where the shifts have taken the line numbered Ref.
std::size_t TLineIndex::Shifted(std::uint32_t Ref) const noexcept {
    auto after = std::upper_bound(FShifts.begin(), FShifts.end(), std::int64_t{Ref},
                                  [](std::int64_t V, const TShift& S) { return V < S.From; });
    return static_cast<std::size_t>(std::int64_t{Ref} + std::prev(after)->By);
}

// The first shift whose numbers reach At or beyond; the shifts keep the order of the lines.
std::size_t TLineIndex::ShiftAt(std::int64_t At) const noexcept {
    std::size_t lo = 0, hi = FShifts.size() - 1;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (FShifts[mid + 1].From - 1 + FShifts[mid].By >= At)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// A Ref for the line now at Position: a number that the shifts take there, or else a recent
// position of its own.
std::uint32_t TLineIndex::RefFor(std::size_t At) {
    std::int64_t at = static_cast<std::int64_t>(At);
    if (FShifts.empty())
        return static_cast<std::uint32_t>(At);
    const TShift& s = FShifts[ShiftAt(at)];
    std::int64_t number = at - s.By;
    if (number >= s.From && number < std::int64_t{RecentBit})
        return static_cast<std::uint32_t>(number);
    std::uint32_t recent = static_cast<std::uint32_t>(FRecent.size());
    if (FFree.empty()) {
        FRecent.push_back(static_cast<std::uint32_t>(At));
    } else {
        recent = FFree.back();
        FFree.pop_back();
        FRecent[recent] = static_cast<std::uint32_t>(At);
    }
    return RecentBit | recent;
}

// A slot no longer holds Ref: a recent position of its own may serve another line.
void TLineIndex::Release(std::uint32_t Ref) noexcept {
    if (Ref & RecentBit)
        FFree.push_back(Ref & ~RecentBit);
}

// Every line from position From on moves By (one up or down).
void TLineIndex::Shift(std::size_t From, int By) {
    // Without a branch, so that the loop runs many positions at a time.
    const std::uint32_t first = static_cast<std::uint32_t>(From);
    const std::uint32_t by = static_cast<std::uint32_t>(By);
    for (std::uint32_t& r : FRecent)
        r += by & (0u - static_cast<std::uint32_t>(r >= first));
    if (FShifts.empty())
        FShifts.push_back({0, 0});
    std::int64_t from = static_cast<std::int64_t>(From);
    std::size_t i = ShiftAt(from);
    std::int64_t number = std::max(FShifts[i].From, from - FShifts[i].By);
    if (number > FShifts[i].From) {
        FShifts.insert(FShifts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       {number, FShifts[i].By});
        ++i;
    }
    for (std::size_t j = i; j < FShifts.size(); ++j)
        FShifts[j].By += By;
    if (i > 0 && FShifts[i].By == FShifts[i - 1].By)
        FShifts.erase(FShifts.begin() + static_cast<std::ptrdiff_t>(i));
}

// Every slot takes its line's position now; the shifts and recent positions start afresh.
void TLineIndex::Flush() noexcept {
    if (FShifts.empty() && FRecent.empty())
        return;
    for (TSlot& s : FSlots)
        if (s.Ref != Empty)
            s.Ref = static_cast<std::uint32_t>(Position(s.Ref));
    FShifts.clear();
    FRecent.clear();
    FFree.clear();
    FEdits = 0;
}

void TLineIndex::BeforeEdit() {
    if (FEdits >= MaxEdits || FRecent.size() >= MaxEdits)
        Flush();
    // Room for all that the edits until the next renumbering add, so that none fails halfway.
    FShifts.reserve(MaxEdits + 2);
    FRecent.reserve(MaxEdits + 1);
    FFree.reserve(MaxEdits + 1);
}

// The edits that reset the index never run beside a Find, so only builds need to take turns.
void TLineIndex::BuildOnce() const {
    std::lock_guard lock(FBuilding);
    if (!FValid.load(std::memory_order_relaxed))
        Build();
}

void TLineIndex::Build() const {
    std::size_t entries = 0;
    for (const TLine& line : FLines)
        entries += line.HasName();
    std::vector<TSlot>(CapacityFor(entries), TSlot{0, Empty}).swap(FSlots);
    FUsed = 0;
    FFarthest = 0;
    FCrowded = false;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const TLine& l = FLines[i];
        if (!l.HasName())
            continue;
        Claim(l.NameText(), HashOf(l.NameText()), static_cast<std::uint32_t>(i));
        if (TooLong()) // at once, before the runs cost the square of the names
            KeepRunsShort();
    }
    KeepRunsShort();
    FValid.store(true, std::memory_order_release);
}

// Every slot of Hash lies between its home and the first empty slot: the walk counts them.
void TLineIndex::Put(std::uint32_t Hash, std::uint32_t Ref) const noexcept {
    std::size_t cap = FSlots.size();
    std::size_t i = Home(Hash);
    std::size_t distance = 0, same = 0;
    for (; FSlots[i].Ref != Empty; ++distance) {
        same += (FSlots[i].Hash & HashBits) == (Hash & HashBits);
        i = i + 1 == cap ? 0 : i + 1;
    }
    FSlots[i] = {Hash, Ref};
    ++FUsed;
    FFarthest = std::max(FFarthest, distance);
    FCrowded = FCrowded || (!FKeyed && same >= MaxSameHash);
}

// Slot and Put in one walk, for a build: Line's name takes the first empty slot from its home,
// or marks the entry that it has already, which stays the entry.
inline void TLineIndex::Claim(std::string_view Name, std::uint32_t Hash, std::uint32_t Line) const {
    std::size_t cap = FSlots.size();
    std::size_t i = Home(Hash);
    std::size_t distance = 0, same = 0;
    for (; FSlots[i].Ref != Empty; ++distance) {
        TSlot& s = FSlots[i];
        if ((s.Hash & HashBits) == Hash) {
            if (NamesMatch(FLines[Position(s.Ref)].NameText(), Name)) {
                s.Hash |= SharedBit;
                return;
            }
            ++same;
        }
        i = i + 1 == cap ? 0 : i + 1;
    }
    FSlots[i] = {Hash, Line};
    ++FUsed;
    FFarthest = std::max(FFarthest, distance);
    FCrowded = FCrowded || (!FKeyed && same >= MaxSameHash);
}

// A flood of names aimed at the public hash, or (under the keyed hash) bad luck.
bool TLineIndex::TooLong() const noexcept {
    return FCrowded || FFarthest > FloodDistance(FSlots.size());
}

void TLineIndex::Grow() const {
    std::vector<TSlot> old(FSlots.size() * 2, TSlot{0, Empty});
    old.swap(FSlots);
    FUsed = 0;
    FFarthest = 0;
    for (const TSlot& s : old)
        if (s.Ref != Empty)
            Put(s.Hash, s.Ref);
}

// A run grown too long: the keyed hash, then more room, up to eight times the entries held.
void TLineIndex::KeepRunsShort() const {
    while (TooLong()) {
        if (!FKeyed) {
            UseKeyedHash();
            continue;
        }
        if (FSlots.size() >= 8 * FUsed + 64)
            break;
        Grow();
    }
}

// Every slot's name hashed again under the key; the slots keep their marks.
void TLineIndex::UseKeyedHash() const {
    FKeyed = true;
    std::vector<TSlot> old(FSlots.size(), TSlot{0, Empty});
    old.swap(FSlots);
    FUsed = 0;
    FFarthest = 0;
    FCrowded = false;
    for (const TSlot& s : old)
        if (s.Ref != Empty)
            Put(HashOf(FLines[Position(s.Ref)].NameText()) | (s.Hash & SharedBit), s.Ref);
}

// Empties a slot and moves later slots of its run back, so that every search still reaches them.
void TLineIndex::Remove(std::size_t Hole) noexcept {
    std::size_t cap = FSlots.size();
    for (std::size_t j = Hole;;) {
        j = j + 1 == cap ? 0 : j + 1;
        if (FSlots[j].Ref == Empty)
            break;
        std::size_t home = Home(FSlots[j].Hash);
        bool reachable = Hole <= j ? (Hole < home && home <= j) : (Hole < home || home <= j);
        if (!reachable) {
            FSlots[Hole] = FSlots[j];
            Hole = j;
        }
    }
    FSlots[Hole] = {0, Empty};
    --FUsed;
}

} // namespace plimo
