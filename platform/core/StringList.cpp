// TStringList: the lines live in a few big byte blocks (the loaded file, then an append-only
// arena) with a 16-byte record per line, and a lazily built hash index answers "first line whose
// name matches" without a scan, so a million-line list stays fast and small.
#include "StringList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint32_t NameUnknown = 0xFFFFFFFFu;
constexpr std::uint32_t NoName = 0xFFFFFFFEu;
// Longest line a record can describe; the two values above are taken.
constexpr std::size_t MaxLineLength = 0xFFFFFFFDu;
constexpr std::uint32_t EmptySlot = 0xFFFFFFFFu;
constexpr std::size_t ArenaBlock = 64 * 1024;

struct TLine {
    const char* Ptr;
    std::uint32_t Len;
    mutable std::uint32_t Name; // end of the name within the line, NoName, or NameUnknown
};

struct TSlot {
    std::uint32_t Hash;
    std::uint32_t Line; // EmptySlot when free
};

constexpr std::uint64_t Ones = 0x0101010101010101ull;

// N bytes at P, little-endian, the rest zero. A short length is assembled byte by byte, which
// costs less than a call to memcpy.
inline std::uint64_t LoadWord(const char* P, std::size_t N) noexcept {
    std::uint64_t w = 0;
    if (N == 8) {
        std::memcpy(&w, P, 8);
        return w;
    }
    for (std::size_t k = 0; k < N; ++k)
        w |= std::uint64_t{static_cast<unsigned char>(P[k])} << (8 * k);
    return w;
}

inline bool IsAscii(std::string_view S) noexcept {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= S.size(); i += 8)
        any |= LoadWord(S.data() + i, 8);
    any |= LoadWord(S.data() + i, S.size() - i);
    return (any & (Ones * 0x80)) == 0;
}

// Eight ASCII bytes with A-Z in lower case: no byte sum below carries into the next byte.
inline std::uint64_t FoldWord(std::uint64_t W) noexcept {
    std::uint64_t atLeastA = W + Ones * (0x80 - 'A');
    std::uint64_t aboveZ = W + Ones * (0x80 - 'Z' - 1);
    return W | ((atLeastA & ~aboveZ & (Ones * 0x80)) >> 2);
}

inline unsigned char Fold(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Where the name of a line ends: its first "=" that is not a trail byte.
std::uint32_t FindNameEnd(std::string_view S) noexcept {
    const void* eq = std::memchr(S.data(), '=', S.size());
    if (!eq)
        return NoName;
    std::size_t pos = static_cast<const char*>(eq) - S.data();
    if (IsAscii(S.substr(0, pos)))
        return static_cast<std::uint32_t>(pos);
    std::size_t i = 0;
    while (i < S.size()) {
        unsigned char c = static_cast<unsigned char>(S[i]);
        if (c == '=')
            return static_cast<std::uint32_t>(i);
        i += IsLeadByte(c) ? 2 : 1;
    }
    return NoName;
}

inline std::uint64_t MixWord(std::uint64_t H, std::uint64_t W) noexcept {
    H = (H ^ W) * 0x9E3779B97F4A7C15ull;
    return H ^ (H >> 29);
}

// Case is folded for single-byte ASCII letters only: a trail byte such as the "A" of 0x83 0x41
// is part of another character and compares exactly.
std::uint32_t NameHash(std::string_view S) noexcept {
    const std::uint64_t seed = 0xCBF29CE484222325ull ^ S.size();
    std::uint64_t h = seed;
    // Hashed as ASCII in one pass; the rare name with a byte from 0x80 up is hashed again.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= S.size(); i += 8) {
        std::uint64_t w = LoadWord(S.data() + i, 8);
        any |= w;
        h = MixWord(h, FoldWord(w));
    }
    if (i < S.size()) {
        std::uint64_t w = LoadWord(S.data() + i, S.size() - i);
        any |= w;
        h = MixWord(h, FoldWord(w));
    }
    if (any & (Ones * 0x80)) {
        h = seed;
        std::uint64_t word = 0;
        unsigned filled = 0;
        auto put = [&](unsigned char c) {
            word |= std::uint64_t{c} << (8 * filled);
            if (++filled == 8) {
                h = MixWord(h, word);
                word = 0;
                filled = 0;
            }
        };
        for (std::size_t i = 0; i < S.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(S[i]);
            if (IsLeadByte(c) && i + 1 < S.size()) {
                put(c);
                put(static_cast<unsigned char>(S[++i]));
            } else {
                put(Fold(c));
            }
        }
        if (filled)
            h = MixWord(h, word);
    }
    std::uint32_t x = static_cast<std::uint32_t>(h ^ (h >> 32));
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

bool NamesMatch(std::string_view A, std::string_view B) noexcept {
    if (A.size() != B.size())
        return false;
    std::size_t n = A.size();
    if (n <= 16) { // most names: two words each, no call
        std::size_t head = std::min<std::size_t>(n, 8);
        if (LoadWord(A.data(), head) == LoadWord(B.data(), head) &&
            (n <= 8 || LoadWord(A.data() + 8, n - 8) == LoadWord(B.data() + 8, n - 8)))
            return true;
    } else if (std::memcmp(A.data(), B.data(), n) == 0) {
        return true;
    }
    for (std::size_t i = 0; i < A.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(A[i]);
        unsigned char b = static_cast<unsigned char>(B[i]);
        if (a >= 0x80 && IsLeadByte(a) && i + 1 < A.size()) {
            // Equal lead bytes keep both names in step; the trail must match exactly.
            if (a != b || A[i + 1] != B[i + 1])
                return false;
            ++i;
        } else if (Fold(a) != Fold(b)) {
            return false;
        }
    }
    return true;
}

bool Overlaps(std::string_view S, const char* Begin, std::size_t Size) noexcept {
    if (S.empty() || Size == 0)
        return false;
    std::less<const char*> before;
    return before(S.data(), Begin + Size) && before(Begin, S.data() + S.size());
}

// Bit i of CR and LF tells whether byte i of the 16 at P is a CR or an LF.
inline void LineEndMasks(const char* P, std::size_t N, unsigned& CR, unsigned& LF) noexcept {
#if defined(__SSE2__)
    if (N == 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        CR = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        LF = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        return;
    }
#endif
    CR = LF = 0;
    for (std::size_t i = 0; i < N; ++i) {
        CR |= static_cast<unsigned>(P[i] == '\r') << i;
        LF |= static_cast<unsigned>(P[i] == '\n') << i;
    }
}

// Number of lines in the bytes: every line end (CR, LF, or CR LF counted once) ends one, and a
// last line without an end is one too. A line end is an LF, or a CR not followed by an LF.
std::size_t CountLines(const char* P, std::size_t N) noexcept {
    std::size_t ends = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (i + 17 <= N) {
        // Each byte lane counts up to 255 line ends before the lanes are summed.
        __m128i lanes = zero;
        for (int k = 0; k < 255 && i + 17 <= N; ++k, i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i + 1));
            __m128i isCR = _mm_cmpeq_epi8(v, cr);
            __m128i pair = _mm_and_si128(isCR, _mm_cmpeq_epi8(next, lf));
            __m128i end = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_andnot_si128(pair, isCR));
            lanes = _mm_sub_epi8(lanes, end);
        }
        __m128i sums = _mm_sad_epu8(lanes, zero);
        ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < N; ++i) {
        if (P[i] == '\n')
            ++ends;
        else if (P[i] == '\r' && !(i + 1 < N && P[i + 1] == '\n'))
            ++ends;
    }
    bool open = N > 0 && P[N - 1] != '\r' && P[N - 1] != '\n';
    return ends + (open ? 1 : 0);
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
    std::vector<std::unique_ptr<char[]>> Blocks; // never move: records point into them
    char* ArenaNext = nullptr;
    std::size_t ArenaLeft = 0;
    std::size_t Held = 0; // bytes of all blocks
    std::size_t Live = 0; // bytes of all lines

    // Folded name -> first line of that name. Valid only while IndexValid.
    mutable std::vector<TSlot> Slots;
    mutable std::size_t SlotsUsed = 0;
    mutable bool IndexValid = false;

    std::string_view At(std::size_t I) const noexcept { return {Lines[I].Ptr, Lines[I].Len}; }

    std::string_view NameOf(std::size_t I) const noexcept {
        const TLine& L = Lines[I];
        if (L.Name == NameUnknown)
            L.Name = FindNameEnd({L.Ptr, L.Len});
        if (L.Name == NoName)
            return {nullptr, 0};
        return {L.Ptr, L.Name};
    }

    char* Allocate(std::size_t N) {
        if (N > ArenaLeft) {
            std::size_t size = std::max(N, ArenaBlock);
            Blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            Held += size;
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
        return {p ? p : "", static_cast<std::uint32_t>(n), NameUnknown};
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
        std::vector<std::unique_ptr<char[]>>().swap(Blocks);
        ArenaNext = nullptr;
        ArenaLeft = 0;
        Held = Live = 0;
        DropIndex();
    }

    void DropIndex() const noexcept {
        std::vector<TSlot>().swap(Slots);
        SlotsUsed = 0;
        IndexValid = false;
    }

    // Rewritten lines leave their old bytes behind; copy the live ones out once the dead ones
    // pass a quarter of them, so memory stays close to the text itself.
    void MaybeCompact() {
        std::size_t dead = Held - Live - ArenaLeft;
        if (dead <= Live / 4 + ArenaBlock)
            return;
        auto block = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(Live, 1));
        char* q = block.get();
        for (TLine& L : Lines) {
            if (L.Len)
                std::memcpy(q, L.Ptr, L.Len);
            L.Ptr = q;
            q += L.Len;
        }
        Blocks.clear();
        Blocks.push_back(std::move(block));
        Held = std::max<std::size_t>(Live, 1);
        ArenaNext = nullptr;
        ArenaLeft = 0;
    }

    // Index maintenance --------------------------------------------------------------------

    static std::size_t Capacity(std::size_t Entries) noexcept {
        std::size_t cap = 16;
        while (cap * 3 < Entries * 4 + 4)
            cap *= 2;
        return cap;
    }

    // Puts Line under its hash unless a line of the same name is already there (earlier wins).
    void Place(std::uint32_t Hash, std::string_view Name, std::uint32_t Line) const noexcept {
        std::size_t mask = Slots.size() - 1;
        for (std::size_t i = Hash & mask;; i = (i + 1) & mask) {
            TSlot& s = Slots[i];
            if (s.Line == EmptySlot) {
                s = {Hash, Line};
                ++SlotsUsed;
                return;
            }
            if (s.Hash == Hash && NamesMatch(NameOf(s.Line), Name))
                return;
        }
    }

    void Grow() const {
        std::vector<TSlot> old(Slots.size() * 2, TSlot{0, EmptySlot});
        old.swap(Slots);
        std::size_t mask = Slots.size() - 1;
        for (const TSlot& s : old) {
            if (s.Line == EmptySlot)
                continue;
            std::size_t i = s.Hash & mask;
            while (Slots[i].Line != EmptySlot)
                i = (i + 1) & mask;
            Slots[i] = s;
        }
    }

    void BuildIndex() const {
        Slots.assign(Capacity(Lines.size()), TSlot{0, EmptySlot});
        SlotsUsed = 0;
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            std::string_view name = NameOf(i);
            if (Lines[i].Name != NoName)
                Place(NameHash(name), name, static_cast<std::uint32_t>(i));
        }
        IndexValid = true;
    }

    // The line just appended at the end joins the index, if one is kept.
    void Appended() {
        if (!IndexValid)
            return;
        std::size_t i = Lines.size() - 1;
        std::string_view name = NameOf(i);
        if (Lines[i].Name == NoName)
            return;
        if ((SlotsUsed + 1) * 4 > Slots.size() * 3)
            Grow();
        Place(NameHash(name), name, static_cast<std::uint32_t>(i));
    }

    int Find(std::string_view Name) const {
        if (!IndexValid)
            BuildIndex();
        std::uint32_t h = NameHash(Name);
        std::size_t mask = Slots.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const TSlot& s = Slots[i];
            if (s.Line == EmptySlot)
                return -1;
            if (s.Hash == h && NamesMatch(NameOf(s.Line), Name))
                return static_cast<int>(s.Line);
        }
    }

    // Replaces all lines by those of the Size bytes in Block, which the list takes over.
    void Adopt(std::unique_ptr<char[]> Block, std::size_t BlockSize, std::size_t Size) {
        const char* p = Block.get();
        if (const void* nul = std::memchr(p, '\0', Size))
            Size = static_cast<const char*>(nul) - p;
        std::vector<TLine> lines;
        lines.reserve(CountLines(p, Size));
        if (lines.capacity() > static_cast<std::size_t>(INT_MAX))
            throw TooManyLines();
        std::size_t start = 0;
        std::size_t live = 0;
        auto cut = [&](std::size_t end) {
            if (end - start > MaxLineLength)
                throw LineTooLong();
            lines.push_back({p + start, static_cast<std::uint32_t>(end - start), NameUnknown});
            live += end - start;
        };
        std::size_t skipLF = SIZE_MAX; // position of the LF of a CR LF pair
        for (std::size_t at = 0; at < Size; at += 16) {
            std::size_t n = std::min<std::size_t>(16, Size - at);
            unsigned cr, lf;
            LineEndMasks(p + at, n, cr, lf);
            for (unsigned m = cr | lf; m; m &= m - 1) {
                std::size_t pos = at + static_cast<std::size_t>(__builtin_ctz(m));
                if (pos == skipLF) {
                    start = pos + 1;
                    continue;
                }
                cut(pos);
                if (p[pos] == '\r' && pos + 1 < Size && p[pos + 1] == '\n')
                    skipLF = pos + 1;
                start = pos + 1;
            }
        }
        if (start < Size)
            cut(Size);

        // Nothing can fail from here on: the old content goes only now.
        Reset();
        Lines = std::move(lines);
        Held = BlockSize;
        Live = live;
        Blocks.push_back(std::move(Block));
    }
};

TStringList::TStringList() : FImpl(std::make_unique<TImpl>()) {}
TStringList::~TStringList() = default;

int TStringList::Count() const noexcept {
    return static_cast<int>(FImpl->Lines.size());
}

std::string_view TStringList::Strings(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EStringListError(Format(SListIndexError(), {std::int64_t{Index}}));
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
        throw EStringListError(Format(SListIndexError(), {std::int64_t{Index}}));
    d.MakeRoom(); // the only step that may fail comes before the copy
    TLine line = d.Store({S});
    d.Lines.insert(d.Lines.begin() + Index, line);
    if (static_cast<std::size_t>(Index) + 1 == d.Lines.size())
        d.Appended();
    else
        d.DropIndex(); // every later line moved; rebuilt on the next look-up
    d.MaybeCompact();
}

void TStringList::Delete(int Index) {
    TImpl& d = *FImpl;
    if (Index < 0 || Index >= Count())
        throw EStringListError(Format(SListIndexError(), {std::int64_t{Index}}));
    d.Live -= d.Lines[Index].Len;
    d.Lines.erase(d.Lines.begin() + Index);
    d.DropIndex();
    d.MaybeCompact();
}

void TStringList::Clear() noexcept {
    FImpl->Reset();
}

int TStringList::IndexOfName(std::string_view Name) const {
    return FImpl->Find(Name);
}

std::string_view TStringList::Values(std::string_view Name) const {
    int i = FImpl->Find(Name);
    if (i < 0)
        return {};
    return FImpl->At(static_cast<std::size_t>(i)).substr(FImpl->Lines[i].Name + 1);
}

void TStringList::SetValue(std::string_view Name, std::string_view Value) {
    TImpl& d = *FImpl;
    int i = d.Find(Name);
    if (i < 0) {
        d.MakeRoom();
        d.Lines.push_back(d.Store({Name, "=", Value}));
        d.Appended();
        d.MaybeCompact();
        return;
    }
    TLine& old = d.Lines[i];
    std::size_t n = Name.size() + 1 + Value.size();
    // The name matched the old line's name, so it is the new line's name too.
    if (n <= old.Len && !Overlaps(Name, old.Ptr, old.Len) && !Overlaps(Value, old.Ptr, old.Len)) {
        char* p = const_cast<char*>(old.Ptr);
        std::memcpy(p, Name.data(), Name.size());
        p[Name.size()] = '=';
        if (!Value.empty())
            std::memcpy(p + Name.size() + 1, Value.data(), Value.size());
        d.Live -= old.Len - n;
        old.Len = static_cast<std::uint32_t>(n);
    } else {
        TLine line = d.Store({Name, "=", Value});
        d.Live -= old.Len;
        old = line;
    }
    old.Name = static_cast<std::uint32_t>(Name.size());
    d.MaybeCompact();
}

std::string TStringList::Text() const {
    std::size_t size = FImpl->Live + 2 * FImpl->Lines.size();
    std::string text;
    text.reserve(size);
    for (const TLine& L : FImpl->Lines) {
        text.append(L.Ptr, L.Len);
        text.append("\r\n", 2);
    }
    return text;
}

void TStringList::SetText(std::string_view Bytes) {
    if (const void* nul = std::memchr(Bytes.data(), '\0', Bytes.size()))
        Bytes = Bytes.substr(0, static_cast<const char*>(nul) - Bytes.data());
    auto block = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(Bytes.size(), 1));
    if (!Bytes.empty())
        std::memcpy(block.get(), Bytes.data(), Bytes.size());
    FImpl->Adopt(std::move(block), std::max<std::size_t>(Bytes.size(), 1), Bytes.size());
}

// Files ------------------------------------------------------------------------------------

namespace {

class TFd {
public:
    explicit TFd(int Fd = -1) noexcept : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const noexcept { return FFd; }
    void Reset(int Fd) noexcept {
        if (FFd >= 0)
            ::close(FFd);
        FFd = Fd;
    }
    // Closes now and tells whether the close succeeded.
    bool Close() noexcept {
        int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

[[noreturn]] void OpenFailed(const AnsiString& FileName) {
    throw EFOpenError(Format(SFOpenError(), {std::string_view(FileName)}));
}
[[noreturn]] void CreateFailed(const AnsiString& FileName) {
    throw EFCreateError(Format(SFCreateError(), {std::string_view(FileName)}));
}
[[noreturn]] void WriteFailed() {
    throw EWriteError(SWriteError());
}

std::string FolderOf(const std::string& Path) {
    std::size_t slash = Path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

// The file that a save replaces: the end of a chain of symbolic links, so the links stay.
bool ResolveLinks(std::string& Path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(Path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1,
                           '\0');
        for (;;) {
            ssize_t n = ::readlink(Path.c_str(), target.data(), target.size());
            if (n < 0)
                return false;
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty())
            return false;
        if (target[0] != '/')
            target = FolderOf(Path) + "/" + target;
        Path = std::move(target);
    }
    return false; // a loop of links
}

std::string TemporaryName(const std::string& Target, std::mt19937_64& Random) {
    std::size_t slash = Target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : Target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The name must fit the folder as well as the file's own name did: shorten the base.
    constexpr std::size_t Suffix = 8;
    base.resize(std::min<std::size_t>(base.size(), NAME_MAX - Suffix - 2));
    std::string name = folder + "." + base + ".";
    for (std::size_t i = 0; i < Suffix; ++i)
        name += Letters[Random() % (sizeof Letters - 1)];
    return name;
}

bool WriteAll(int Fd, const char* P, std::size_t N) noexcept {
    while (N > 0) {
        ssize_t n = ::write(Fd, P, N);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        P += n;
        N -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

void TStringList::LoadFromFile(const AnsiString& FileName) {
    std::string path;
    try {
        path = ToNativePath(FileName);
    } catch (const EConvertError&) {
        OpenFailed(FileName);
    }
    TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        OpenFailed(FileName);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || S_ISDIR(info.st_mode))
        OpenFailed(FileName);
    // One read of the whole file; the size only sets the first guess, so a file that grows
    // meanwhile or reports no size (as /proc does) is still read to its end.
    std::size_t capacity = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1;
    auto block = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            std::size_t bigger = capacity * 2;
            auto grown = std::make_unique_for_overwrite<char[]>(bigger);
            std::memcpy(grown.get(), block.get(), size);
            block = std::move(grown);
            capacity = bigger;
        }
        ssize_t n = ::read(fd.Get(), block.get() + size, capacity - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            OpenFailed(FileName);
        }
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    fd.Close();
    FImpl->Adopt(std::move(block), capacity, size);
}

void TStringList::SaveToFile(const AnsiString& FileName) const {
    std::string target;
    try {
        target = ToNativePath(FileName);
    } catch (const EConvertError&) {
        CreateFailed(FileName);
    }
    if (target.empty() || !ResolveLinks(target))
        CreateFailed(FileName);

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            CreateFailed(FileName);
        // A rename would replace a read-only file in a writable folder: refuse first, for root
        // too, whose access() ignores the mode.
        if ((old.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS))
            CreateFailed(FileName);
    } else if (errno != ENOENT) {
        CreateFailed(FileName);
    }

    std::mt19937_64 random(std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    std::string temporary;
    TFd fd;
    for (int attempt = 0; attempt < 100 && fd.Get() < 0; ++attempt) {
        temporary = TemporaryName(target, random);
        fd.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0 && errno != EEXIST)
            break;
    }
    if (fd.Get() < 0)
        CreateFailed(FileName);

    try {
        if (exists) {
            if (::geteuid() == 0)
                (void)!::fchown(fd.Get(), old.st_uid, old.st_gid);
            if (::fchmod(fd.Get(), old.st_mode & 07777) != 0)
                CreateFailed(FileName);
        }

        // Gathered into big pieces: one write call per line would cost more than the copy.
        constexpr std::size_t Piece = 1 << 20;
        std::unique_ptr<char[]> buffer;
        std::size_t used = 0;
        for (const TLine& L : FImpl->Lines) {
            std::size_t need = std::size_t{L.Len} + 2;
            if (used + need > Piece && used > 0) {
                if (!WriteAll(fd.Get(), buffer.get(), used))
                    WriteFailed();
                used = 0;
            }
            if (need > Piece) {
                if (!WriteAll(fd.Get(), L.Ptr, L.Len) || !WriteAll(fd.Get(), "\r\n", 2))
                    WriteFailed();
                continue;
            }
            if (!buffer)
                buffer = std::make_unique_for_overwrite<char[]>(Piece);
            std::memcpy(buffer.get() + used, L.Ptr, L.Len);
            buffer[used + L.Len] = '\r';
            buffer[used + L.Len + 1] = '\n';
            used += need;
        }
        if (used > 0 && !WriteAll(fd.Get(), buffer.get(), used))
            WriteFailed();
        if (::fsync(fd.Get()) != 0)
            WriteFailed();
        if (!fd.Close())
            WriteFailed();
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            CreateFailed(FileName);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }

    // Without this a crash soon after can leave an empty file under the name.
    TFd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0 && ::fsync(folder.Get()) != 0 && errno != EINVAL && errno != EROFS)
        WriteFailed();
}
