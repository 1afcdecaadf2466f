// TStringList: the lines live in a few big byte blocks (the loaded file, then an append-only
// arena) with a 16-byte record per line, and a hash index (LineIndex.h) answers "first line
// whose name matches" without a scan, so a million-line list stays fast and small.
#include "plimo/platform/core/StringList.h"

#include "plimo/platform/core/internal/EntryNames.h"
#include "plimo/platform/core/internal/FileSnapshot.h"
#include "plimo/platform/core/internal/KeyedHash.h"
#include "plimo/platform/core/internal/LineIndex.h"
#include "plimo/platform/core/internal/LineSplitter.h"
#include "plimo/platform/core/internal/Native.h"
#include "plimo/platform/core/internal/SaveFile.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace plimo {

namespace {

// Longest line a record can describe; the values above are taken by TLine::Name.
constexpr std::size_t MaxLineLength = 0xFFFFFFFDu;
constexpr std::size_t ArenaBlock = 64 * 1024;
// Blocks from this size up ask for huge pages: a fresh block is touched page by page as it is
// filled, and 4 KB page faults are much of what reading a big file costs.
constexpr std::size_t HugeFrom = 4u << 20;
constexpr std::size_t HugePage = 2u << 20;

struct TFree {
    void operator()(char* P) const noexcept { std::free(P); }
};
using TBlock = std::unique_ptr<char, TFree>;

void AskForHugePages(void* P, std::size_t Size) noexcept {
    if (Size < HugeFrom)
        return;
    auto begin = (reinterpret_cast<std::uintptr_t>(P) + HugePage - 1) & ~(HugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(P) + Size) & ~(HugePage - 1);
    if (end > begin)
        native::AdviseHugePages(reinterpret_cast<void*>(begin), end - begin);
}

TBlock NewBlock(std::size_t Size) {
    char* p = static_cast<char*>(std::malloc(std::max<std::size_t>(Size, 1)));
    if (!p)
        throw std::bad_alloc();
    AskForHugePages(p, Size);
    return TBlock(p);
}

bool Overlaps(std::string_view S, const char* Begin, std::size_t Size) noexcept {
    if (S.empty() || Size == 0)
        return false;
    std::less<const char*> before;
    return before(S.data(), Begin + Size) && before(Begin, S.data() + S.size());
}

EStringListError LineTooLong() {
    return EStringListError("A line of 4 GiB or more cannot be held in a string list.");
}
EStringListError TooManyLines() {
    return EStringListError("A string list cannot hold more than 2147483647 lines.");
}

} // namespace

struct TStringList::TImpl {
    std::vector<TLine> Lines;
    std::vector<TBlock> Blocks; // never move: records point into them
    char* ArenaNext = nullptr;
    std::size_t ArenaLeft = 0;
    std::size_t Live = 0; // bytes of all lines
    // Bytes in the blocks that lines no longer use (deleted or rewritten elsewhere). Line ends
    // and what follows a NUL in a loaded file are not counted: they are the file's own.
    std::size_t Dead = 0;
    TLineIndex Index{Lines};

    std::string_view At(std::size_t I) const noexcept { return Lines[I].Text(); }

    char* Allocate(std::size_t N) {
        if (N > ArenaLeft) {
            std::size_t size = std::max(N, ArenaBlock);
            Blocks.push_back(NewBlock(size));
            Dead += ArenaLeft; // the rest of the block before is never used
            ArenaNext = Blocks.back().get();
            ArenaLeft = size;
        }
        char* p = ArenaNext;
        ArenaNext += N;
        ArenaLeft -= N;
        return p;
    }

    // A record for the concatenation of the parts, copied into the arena. The parts may point
    // into this list: blocks never move, so they stay readable while they are copied.
    TLine Store(std::initializer_list<std::string_view> Parts) {
        std::size_t n = 0;
        for (std::string_view s : Parts)
            n += s.size();
        if (n > MaxLineLength)
            throw LineTooLong();
        char* p = n ? Allocate(n) : nullptr;
        char* q = p;
        for (std::string_view s : Parts) {
            if (!s.empty())
                std::memcpy(q, s.data(), s.size());
            q += s.size();
        }
        Live += n;
        return {p ? p : "", static_cast<std::uint32_t>(n), TLine::NameUnknown};
    }

    // Room for one more record, growing geometrically so that appending stays linear.
    void MakeRoom() {
        if (Lines.size() >= static_cast<std::size_t>(INT_MAX))
            throw TooManyLines();
        if (Lines.size() == Lines.capacity())
            Lines.reserve(std::max<std::size_t>(16, Lines.size() * 2));
    }

    void Reset() noexcept {
        std::vector<TLine>().swap(Lines);
        std::vector<TBlock>().swap(Blocks);
        ArenaNext = nullptr;
        ArenaLeft = 0;
        Live = Dead = 0;
        Index.Reset();
    }

    // Deleted and rewritten lines leave their old bytes behind; copy the live ones out once the
    // dead ones pass a quarter of them, so memory stays close to the text itself.
    void MaybeCompact() {
        if (Dead <= Live / 4 + ArenaBlock)
            return;
        TBlock block = NewBlock(Live);
        char* q = block.get();
        for (TLine& line : Lines) {
            if (line.Len)
                std::memcpy(q, line.Ptr, line.Len);
            line.Ptr = q;
            q += line.Len;
        }
        Blocks.clear();
        Blocks.push_back(std::move(block));
        ArenaNext = nullptr;
        ArenaLeft = 0;
        Dead = 0;
    }

    // Replaces all lines by those of the Size bytes in Block, which the list takes over; the
    // bytes hold no NUL and make Count lines.
    void Adopt(TBlock Block, std::size_t Size, std::size_t Count) {
        if (Count > static_cast<std::size_t>(INT_MAX))
            throw TooManyLines();
        const char* p = Block.get();
        std::vector<TLine> lines;
        // Headroom for appends, so that the first Add after a Load copies no records: a thirty-
        // second, which keeps a loaded file's memory within what a plain vector of views takes.
        lines.reserve(Count + Count / 32);
        std::size_t live = 0;
        ForEachLine(p, Size, [&](std::size_t Begin, std::size_t End) {
            if (End - Begin > MaxLineLength)
                throw LineTooLong();
            lines.push_back(
                {p + Begin, static_cast<std::uint32_t>(End - Begin), TLine::NameUnknown});
            live += End - Begin;
        });

        // Nothing can fail from here on: the old content goes only now.
        Reset();
        Lines = std::move(lines);
        Live = live;
        Blocks.push_back(std::move(Block));
    }
};

TStringList::TStringList() : FImpl(new TImpl) {}
namespace {

// An index outside the lines, with what() in English and the lines the list has.
EStringListError IndexError(int Index, int Count) {
    return EStringListError(Format(SListIndexError(), {std::int64_t{Index}}),
                            TWhat{"List index " + std::to_string(Index) +
                                  " is out of bounds: the list has " + std::to_string(Count) +
                                  (Count == 1 ? " line." : " lines.")});
}

} // namespace

TStringList::~TStringList() {
    delete FImpl;
}

int TStringList::Count() const noexcept {
    return static_cast<int>(FImpl->Lines.size());
}

std::string_view TStringList::Strings(int Index) const {
    if (Index < 0 || Index >= Count())
        throw IndexError(Index, Count());
    return FImpl->At(static_cast<std::size_t>(Index));
}

int TStringList::Add(std::string_view S) {
    int index = Count();
    Insert(index, S);
    return index;
}

void TStringList::Insert(int Index, std::string_view S) {
    TImpl& d = *FImpl;
    if (Index < 0 || Index > Count())
        throw IndexError(Index, Count());
    d.MakeRoom(); // the only step that may fail comes before the copy
    TLine line = d.Store({S});
    d.Lines.insert(d.Lines.begin() + Index, line);
    d.Index.Inserted(static_cast<std::size_t>(Index));
    d.MaybeCompact();
}

void TStringList::Delete(int Index) {
    TImpl& d = *FImpl;
    if (Index < 0 || Index >= Count())
        throw IndexError(Index, Count());
    std::size_t at = static_cast<std::size_t>(Index);
    d.Index.Erasing(at);
    d.Live -= d.Lines[at].Len;
    d.Dead += d.Lines[at].Len;
    d.Lines.erase(d.Lines.begin() + Index);
    d.MaybeCompact();
}

int TStringList::DeleteName(std::string_view Name) {
    TImpl& d = *FImpl;
    // Name may lie in a line that goes: the bytes stay put until the compaction at the end.
    auto drop = [&](std::size_t At) {
        d.Live -= d.Lines[At].Len;
        d.Dead += d.Lines[At].Len;
    };
    // A few lines, one at a time, keeping the index; each costs a move of the records after it.
    constexpr int fewLines = 8;
    int removed = 0;
    // Without an index (the lines just loaded), one pass from the start costs less than
    // building it.
    int i = 0;
    if (d.Index.Built()) {
        for (i = d.Index.Find(Name); i >= 0 && removed < fewLines;
             i = d.Index.Find(Name), ++removed) {
            std::size_t at = static_cast<std::size_t>(i);
            d.Index.Erasing(at);
            drop(at);
            d.Lines.erase(d.Lines.begin() + i);
        }
    }
    if (i >= 0) {
        // Many: one pass that keeps the other lines in order, and an index built anew when it
        // is next asked, so that the whole costs the lines once however many of them go.
        std::size_t kept = static_cast<std::size_t>(i);
        for (std::size_t at = kept; at < d.Lines.size(); ++at) {
            const TLine& line = d.Lines[at];
            if (line.HasName() && line.Name == Name.size() && NamesMatch(line.NameText(), Name)) {
                drop(at);
                ++removed;
            } else {
                d.Lines[kept++] = line;
            }
        }
        d.Lines.resize(kept);
        d.Index.Reset();
    }
    d.MaybeCompact();
    return removed;
}

void TStringList::Clear() noexcept {
    FImpl->Reset();
}

int TStringList::IndexOfName(std::string_view Name) const {
    return FImpl->Index.Find(Name);
}

std::vector<AnsiString> TStringList::EntryNames() const {
    const TImpl& d = *FImpl;
    d.Index.Ready(); // every line's name end is known now
    std::vector<AnsiString> names;
    for (std::size_t i = 0; i < d.Lines.size(); ++i) {
        const TLine& line = d.Lines[i];
        if (line.HasName() && d.Index.Find(line.NameText()) == static_cast<int>(i))
            names.emplace_back(line.NameText()); // the first line of its name: its entry
    }
    return names;
}

TStringList::TMisread TStringList::MisreadName(std::string_view Name) noexcept {
    if (FindNameEnd(Name) != NoName)
        return TMisread::HoldsEquals;
    // Only a byte that may lead can take the "=": whether it does depends on the bytes before.
    if (!Name.empty() && IsLeadByte(static_cast<unsigned char>(Name.back())) &&
        ByteType(Name, Name.size() - 1) == TMbcsByteType::mbLeadByte)
        return TMisread::TakesEquals;
    return TMisread::No;
}

std::string_view TStringList::Values(std::string_view Name) const {
    int i = FImpl->Index.Find(Name);
    if (i < 0)
        return {};
    const TLine& line = FImpl->Lines[static_cast<std::size_t>(i)];
    return line.Text().substr(std::size_t{line.Name} + 1);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
    TImpl& d = *FImpl;
    int i = d.Index.Find(Name);
    if (i < 0) {
        d.MakeRoom();
        d.Lines.push_back(d.Store({Name, "=", Value}));
        d.Index.Inserted(d.Lines.size() - 1);
        d.MaybeCompact();
        return;
    }
    TLine& old = d.Lines[static_cast<std::size_t>(i)];
    std::size_t n = Name.size() + 1 + Value.size();
    // The name matched the old line's name, so it is the new line's name too.
    if (n <= old.Len && !Overlaps(Name, old.Ptr, old.Len) && !Overlaps(Value, old.Ptr, old.Len)) {
        char* p = const_cast<char*>(old.Ptr);
        std::memcpy(p, Name.data(), Name.size());
        p[Name.size()] = '=';
        if (!Value.empty())
            std::memcpy(p + Name.size() + 1, Value.data(), Value.size());
        d.Live -= old.Len - n;
        d.Dead += old.Len - n;
        old.Len = static_cast<std::uint32_t>(n);
    } else {
        TLine line = d.Store({Name, "=", Value});
        d.Live -= old.Len;
        d.Dead += old.Len;
        old = line;
    }
    old.Name = static_cast<std::uint32_t>(Name.size());
    d.MaybeCompact();
}

std::string TStringList::Text() const {
    std::size_t size = FImpl->Live + 2 * FImpl->Lines.size();
    std::string text;
    text.reserve(size);
    for (const TLine& line : FImpl->Lines) {
        text.append(line.Ptr, line.Len);
        text.append("\r\n", 2);
    }
    return text;
}

void TStringList::SetText(std::string_view Bytes) {
    if (const void* nul = std::memchr(Bytes.data(), '\0', Bytes.size()))
        Bytes =
            Bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - Bytes.data()));
    TBlock block = NewBlock(Bytes.size());
    if (!Bytes.empty())
        std::memcpy(block.get(), Bytes.data(), Bytes.size());
    TLineCounter counter;
    counter.Add(block.get(), Bytes.size());
    FImpl->Adopt(std::move(block), Bytes.size(), counter.Lines());
}

// Files ------------------------------------------------------------------------------------

namespace {

[[noreturn]] void OpenFailed(const AnsiString& FileName, int Error) {
    throw EFOpenError(Format(SFOpenError(), {std::string_view(FileName)}), FileName, Error);
}

// The bytes of File before its first NUL; EFOpenError when a read fails. Each piece is counted
// into lines and searched for NUL as it arrives, while it is in the cache. A file that grows
// while it is read would be read for ever: Grew says that it did, and the reading stops, one
// byte past the size it had when it was opened (Before), or, where it gave no size (as /proc
// does) and still is read to its end, once its stamp changes.
void ReadFileBytes(native::TReadFile& File, const TFileStamp& Before, TBlock& Block,
                   std::size_t& Size, TLineCounter& Counter, bool& CutAtNul, bool& Grew) {
    constexpr std::size_t pieceSize = 512 * 1024;
    const std::size_t expected = static_cast<std::size_t>(Before.Size);
    std::size_t capacity = expected + 1;
    Block = NewBlock(capacity);
    Size = 0;
    CutAtNul = false;
    Grew = false;
    for (;;) {
        if (Size == capacity) {
            if (expected > 0) {
                Grew = true;
                return;
            }
            std::size_t bigger = capacity * 2;
            TBlock grown = NewBlock(bigger);
            std::memcpy(grown.get(), Block.get(), Size);
            Block = std::move(grown);
            capacity = bigger;
        }
        std::size_t got = File.Read(Block.get() + Size, std::min(capacity - Size, pieceSize));
        if (got == 0)
            return;
        const char* piece = Block.get() + Size;
        // The first NUL ends the text: nothing after it is needed.
        const void* nul = std::memchr(piece, '\0', got);
        if (nul)
            got = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
        Counter.Add(piece, got);
        Size += got;
        if (nul) {
            CutAtNul = true;
            return;
        }
        TFileStamp now;
        if (expected == 0 && (!File.Stamp(now) || now != Before)) {
            Grew = true;
            return;
        }
    }
}

// Reads of a file that another program keeps changing before one is whole.
constexpr int MaxReads = 16;

} // namespace

void TStringList::LoadFromFile(const AnsiString& FileName) {
    TFileSnapshot snapshot;
    bool loaded = false;
    try {
        loaded = LoadFromFile(FileName, snapshot);
    } catch (const EConvertError&) {
        OpenFailed(FileName, native::BadNameError());
    }
    if (!loaded)
        OpenFailed(FileName, native::NoFileError());
}

bool TStringList::LoadFromFile(const AnsiString& FileName, TFileSnapshot& Snapshot) {
    for (int attempt = 0; attempt < MaxReads; ++attempt) {
        native::TReadFile file;
        switch (file.Open(FileName)) {
        case native::TReadFile::TOpen::NoFile:
            Snapshot = TFileSnapshot();
            return false;
        case native::TReadFile::TOpen::Failed:
            OpenFailed(FileName, file.Error());
        case native::TReadFile::TOpen::Opened:
            break;
        }
        // The clock before the stamp: a change after it leaves another stamp (ChooseCheck).
        const native::TFileClock clock = native::FileClockNow();
        // A file that grows meanwhile is read again; one that reports no size (as /proc does)
        // is read to its end.
        TFileStamp before, after;
        if (!file.Stamp(before))
            OpenFailed(FileName, file.Error());
        if (!before.Regular)
            continue; // swapped for a FIFO or a device since it was looked at: look again
        // A file bigger than the memory at hand is one that cannot be read: its error, not
        // std::bad_alloc, which callers that catch the store's errors would not expect.
        try {
            TBlock block;
            std::size_t size = 0;
            TLineCounter counter;
            bool cut = false, grew = false;
            ReadFileBytes(file, before, block, size, counter, cut, grew);
            if (grew)
                continue;
            if (!file.Stamp(after))
                OpenFailed(FileName, file.Error());
            // Another program wrote it meanwhile: what was read may be half of each version.
            if (after != before || (!cut && static_cast<std::int64_t>(size) < before.Size))
                continue;
            TFileSnapshot seen;
            seen.Stamp = before;
            ChooseCheck(seen, {block.get(), size}, file.Handle(), clock);
            FImpl->Adopt(std::move(block), size, counter.Lines());
            Snapshot = std::move(seen);
            return true;
        } catch (const std::bad_alloc&) {
            OpenFailed(FileName, native::NoMemoryError());
        }
    }
    OpenFailed(FileName, native::BusyError()); // it never held still
}

namespace {

// Saves that find another program's file swapped in at the name before one goes through. Two
// programs that save without a pause can meet again and again: each try after a miss waits a
// little, and a random part of it, so that the two fall out of step.
constexpr int MaxSaves = 64;

void WaitBeforeTry(int Attempt) {
    thread_local std::minstd_rand random(static_cast<std::uint_fast32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> micros(0, 100 * Attempt);
    std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
}

// The keyed digest of the bytes that WriteLines writes, up to a NUL among them, as a check of
// the file digests them.
std::uint64_t DigestBeforeNul(const std::vector<TLine>& Lines) noexcept {
    TKeyedDigest digest;
    for (const TLine& line : Lines) {
        std::string_view text = line.Text();
        if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
            digest.Add(text.substr(0, nul));
            return digest.Value();
        }
        digest.Add(text);
        digest.Add("\r\n");
    }
    return digest.Value();
}

void WriteLines(TSaveFile& File, const std::vector<TLine>& Lines) noexcept {
    for (const TLine& line : Lines) {
        File.Write({line.Ptr, line.Len});
        File.Write("\r\n");
    }
}

} // namespace

void TStringList::SaveToFile(const AnsiString& FileName) const {
    // Another program's save that took the name meanwhile was not checked as the old file was:
    // check it, and save over it, as if it had come first.
    for (int attempt = 1;; ++attempt) {
        TSaveFile file(FileName);
        file.Open();
        WriteLines(file, FImpl->Lines);
        if (attempt == MaxSaves) {
            file.Commit();
            return;
        }
        if (file.TryCommit())
            return;
        WaitBeforeTry(attempt);
    }
}

bool TStringList::SaveToFileIf(const AnsiString& FileName, TFileSnapshot& Snapshot) const {
    // The save's checks take the old file's stamp, and read its bytes once, at the last of them,
    // where the snapshot keeps them.
    TSaveFile file(FileName);
    file.Expect(Snapshot, false); // the lines make the digest below, where it is needed
    file.Open();
    if (file.Stale())
        return false;
    WriteLines(file, FImpl->Lines);
    if (!file.TryCommit())
        return false;
    // What this save wrote is what a later one must find.
    TFileSnapshot saved;
    saved.Stamp = file.Placed();
    std::size_t size = FImpl->Live + 2 * FImpl->Lines.size();
    if (size <= SnapshotBytesUpTo) {
        saved.Check = TFileSnapshot::TCheck::Bytes;
        saved.Bytes = Text();
        if (std::size_t nul = saved.Bytes.find('\0'); nul != std::string::npos)
            saved.Bytes.resize(nul);
    } else if (StampTellsLaterChanges(FileName, saved.Stamp)) {
        saved.Check = TFileSnapshot::TCheck::Stamp;
    } else {
        saved.Check = TFileSnapshot::TCheck::Digest;
        saved.Digest = DigestBeforeNul(FImpl->Lines);
    }
    Snapshot = std::move(saved);
    return true;
}

} // namespace plimo
