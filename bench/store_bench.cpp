// Benchmarks of TParameter at 10, 10,000 and 1,000,000 lines: load (also at ten million), read
// every name, write every name, save and the window's cycle; look-ups between edits, of missing
// names and of double-byte names; a file of empty lines and a 100 MB name. Each stands beside a
// baseline that only reads, splits, looks up and writes the same bytes. After the runs it prints
// each case as a ratio to its baseline, the first edits after a Load, and the memory that a
// loaded store of a million lines holds.
#include "plimo/store/Param.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

using namespace plimo;

namespace {

// The line counts that most cases run at.
constexpr int CommonSizes[] = {10, 10'000, 1'000'000};
// The line files written before the cases run, and Load's sizes: Load alone also at ten million.
constexpr int LoadFileSizes[] = {10, 10'000, 1'000'000, 10'000'000};
// The edit cases, where an edit costs more than a look-up.
constexpr int EditSizes[] = {10'000, 1'000'000};
// The first pass over every name, which builds the index, up to ten million.
constexpr int FirstReadSizes[] = {10'000, 1'000'000, 10'000'000};
constexpr int EmptyLines = 10'000'000;
constexpr std::size_t LongName = 100'000'000;
constexpr int MemoryLines = 1'000'000;
constexpr int CycleLines = 10;
// A pass that would take longer than this is timed on a sample and reported as extrapolated,
// so that a store which scans from the top cannot keep the run going for hours.
constexpr double PassBudgetSeconds = 10.0;
constexpr int Sample = 1000;

std::filesystem::path gFolder;

std::string Name(int I) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Key%07d", I);
    return buf;
}

// "キー" in CP932 (0x83 0x4C 0x81 0x5B: the first trail byte is an "L") and the number.
std::string DoubleByteName(int I) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\x83\x4C\x81\x5B%07d", I);
    return buf;
}

// Every value has the same shape, so a write never changes a line's length; Alt picks the second
// spelling so that consecutive passes really change the lines.
std::string Value(int I, bool Alt) {
    char buf[32];
    std::snprintf(buf, sizeof buf, Alt ? "value %07d SOME TEXT" : "value %07d some text", I);
    return buf;
}

enum class TNames { Ascii, DoubleByte };

std::string FileName(int N, TNames Kind = TNames::Ascii) {
    return (Kind == TNames::Ascii ? "lines_" : "dbcs_") + std::to_string(N) + ".ini";
}

std::string NameOf(int I, TNames Kind) {
    return Kind == TNames::Ascii ? Name(I) : DoubleByteName(I);
}

template <class TLineOf> void WriteFile(const std::filesystem::path& Path, int N, TLineOf LineOf) {
    std::FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + Path.string());
    for (int i = 1; i <= N; ++i) {
        std::string line = LineOf(i);
        std::fwrite(line.data(), 1, line.size(), f);
    }
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + Path.string());
}

void WriteLinesFile(const std::filesystem::path& Path, int N, TNames Kind = TNames::Ascii) {
    WriteFile(Path, N, [Kind](int I) { return NameOf(I, Kind) + "=" + Value(I, false) + "\r\n"; });
}

// Lines of six bytes, "abcd=1": names of four letters and digits, all different.
std::string ShortName(int I) {
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string n(4, '0');
    for (int k = 3; k >= 0; --k, I /= 36)
        n[static_cast<std::size_t>(k)] = Digits[I % 36];
    return n;
}

std::string EmptyLinesFile() {
    return "empty_" + std::to_string(EmptyLines) + ".ini";
}
std::string ShortLinesFile() {
    return "short_" + std::to_string(MemoryLines) + ".ini";
}

// ---- the baseline: the least work that loading, looking up and saving these bytes takes ----

struct TBaseFile {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    std::vector<std::string_view> Lines;
};

TBaseFile BaseRead(const std::string& Path) {
    TBaseFile r;
    int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + Path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw std::runtime_error("cannot stat " + Path);
    r.Size = static_cast<std::size_t>(st.st_size);
    r.Bytes = std::make_unique_for_overwrite<char[]>(r.Size);
    std::size_t done = 0;
    while (done < r.Size) {
        ssize_t n = ::read(fd, r.Bytes.get() + done, r.Size - done);
        if (n <= 0)
            throw std::runtime_error("cannot read " + Path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const char* p = r.Bytes.get();
    const char* end = p + r.Size;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = nl ? nl : end;
        const char* lineEnd = (stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        r.Lines.emplace_back(p, lineEnd - p);
        p = nl ? nl + 1 : end;
    }
    return r;
}

using TBaseMap = std::unordered_map<std::string_view, std::size_t>;

TBaseMap BaseIndex(const TBaseFile& F) {
    TBaseMap m;
    m.reserve(F.Lines.size());
    for (std::size_t i = 0; i < F.Lines.size(); ++i) {
        std::string_view l = F.Lines[i];
        std::size_t eq = l.find('=');
        if (eq != std::string_view::npos)
            m.emplace(l.substr(0, eq), i);
    }
    return m;
}

// The least an index of the names can be: one flat table of line numbers, open addressing
// with linear probing at a load of at most a half, the first line of a name its entry. (The
// hash map above allocates a node per name; this is the limit that the store's own index is
// held to.)
class TFlatIndex {
public:
    explicit TFlatIndex(const TBaseFile& F) : FFile(F) {
        std::size_t slots = 16;
        while (slots < 2 * F.Lines.size())
            slots *= 2;
        FSlots.assign(slots, 0);
        for (std::size_t i = 0; i < F.Lines.size(); ++i) {
            std::string_view l = F.Lines[i];
            const void* eq = std::memchr(l.data(), '=', l.size());
            if (!eq)
                continue;
            std::string_view name =
                l.substr(0, static_cast<std::size_t>(static_cast<const char*>(eq) - l.data()));
            std::size_t s = Home(name);
            while (FSlots[s] && !Holds(FSlots[s] - 1, name))
                s = (s + 1) & (FSlots.size() - 1);
            if (!FSlots[s])
                FSlots[s] = static_cast<std::uint32_t>(i + 1);
        }
    }
    std::size_t Find(std::string_view Name) const {
        for (std::size_t s = Home(Name); FSlots[s]; s = (s + 1) & (FSlots.size() - 1))
            if (Holds(FSlots[s] - 1, Name))
                return FSlots[s] - 1;
        return SIZE_MAX;
    }

private:
    std::size_t Home(std::string_view Name) const {
        return std::hash<std::string_view>()(Name) & (FSlots.size() - 1);
    }
    bool Holds(std::size_t Line, std::string_view Name) const {
        std::string_view l = FFile.Lines[Line];
        return l.size() > Name.size() && l[Name.size()] == '=' &&
               std::memcmp(l.data(), Name.data(), Name.size()) == 0;
    }
    const TBaseFile& FFile;
    std::vector<std::uint32_t> FSlots; // line + 1, 0 for an empty slot
};

void WriteAll(int Fd, const char* P, std::size_t Size) {
    while (Size > 0) {
        ssize_t n = ::write(Fd, P, Size);
        if (n <= 0)
            throw std::runtime_error("short write");
        P += n;
        Size -= static_cast<std::size_t>(n);
    }
}

// A new file beside the old one, flushed, renamed over it, and the folder flushed: the same
// sequence that the store's Save follows.
void BaseWrite(const std::string& Path, const char* Bytes, std::size_t Size) {
    std::string tmp = Path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + tmp);
    WriteAll(fd, Bytes, Size);
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw std::runtime_error("cannot flush " + tmp);
    if (::rename(tmp.c_str(), Path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + tmp);
    std::string dir = std::filesystem::path(Path).parent_path().string();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0)
        throw std::runtime_error("cannot flush " + dir);
    ::close(dfd);
}

// ---- the data of one size, made once and kept for every case of that size ----

struct TData {
    int N = 0;
    std::string Path;
    std::vector<AnsiString> Names, ValuesA, ValuesB;
    std::unique_ptr<TParameter> Loaded; // for the read and write passes
    TBaseFile Base;
    TBaseMap BaseMap;
};

std::unique_ptr<TParameter> NewStore(const std::string& File) {
    auto p = std::make_unique<TParameter>(nullptr);
    p->SetDir(gFolder.string());
    p->SetFileName(File);
    return p;
}

TData& Data(int N, TNames Kind = TNames::Ascii) {
    static std::map<std::pair<int, TNames>, std::unique_ptr<TData>> cache;
    auto& slot = cache[{N, Kind}];
    if (!slot) {
        slot = std::make_unique<TData>();
        TData& d = *slot;
        d.N = N;
        d.Path = (gFolder / FileName(N, Kind)).string();
        for (int i = 1; i <= N; ++i) {
            d.Names.push_back(NameOf(i, Kind));
            d.ValuesA.push_back(Value(i, false));
            d.ValuesB.push_back(Value(i, true));
        }
        d.Loaded = NewStore(FileName(N, Kind));
        d.Loaded->Load();
        d.Base = BaseRead(d.Path);
        d.BaseMap = BaseIndex(d.Base);
    }
    return *slot;
}

// Extrapolated seconds per pass, by case, for the passes that were too slow to run whole.
std::map<std::string, double> gExtrapolated;

template <class TOp>
bool TooSlowToRunWhole(benchmark::State& State, const std::string& Case, int N, TOp Op) {
    if (N < 100'000)
        return false;
    Op(N - 1); // lets an index that is built on first use be built outside the sample
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < Sample; ++k)
        Op(k * (N / Sample) + N / (2 * Sample));
    double sample = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double pass = sample * N / Sample;
    if (pass <= PassBudgetSeconds)
        return false;
    gExtrapolated[Case] = pass;
    std::string msg = "one pass would take about " + std::to_string(static_cast<long>(pass)) +
                      " s (timed on " + std::to_string(Sample) + " names); not run whole";
    State.SkipWithError(msg.c_str());
    return true;
}

// ---- the cases: each a pair of the store's operation (Case) and its baseline (Base) ----

// Load of the file (Dir and FileName set) beside BaseRead: open, fstat, one read of the whole
// file and a memchr split into lines. Needs only the file, so that ten million lines need no
// names in memory.
struct TLoadCase {
    explicit TLoadCase(int N)
        : N(N), Path((gFolder / FileName(N)).string()), Store(NewStore(FileName(N))) {}
    void Case() {
        Store->Load();
        benchmark::DoNotOptimize(Store->GetCount());
    }
    void Base() {
        TBaseFile f = BaseRead(Path);
        benchmark::DoNotOptimize(f.Lines.data());
    }
    const char* Fault() const {
        return Store->GetCount() != N ? "the store did not load every line" : nullptr;
    }
    int N;
    std::string Path;
    std::unique_ptr<TParameter> Store;
};

// Every name looked up once in a hash map built beforehand: the baseline of both passes.
void LookupPass(const TData& D) {
    std::size_t sum = 0;
    for (const AnsiString& n : D.Names)
        sum += D.BaseMap.find(n)->second;
    benchmark::DoNotOptimize(sum);
}

// ReadText of every name once, beside LookupPass.
struct TReadCase {
    explicit TReadCase(int N, TNames Kind = TNames::Ascii) : D(Data(N, Kind)) {}
    void Case() {
        for (const AnsiString& n : D.Names) {
            AnsiString v = D.Loaded->ReadText(n);
            benchmark::DoNotOptimize(v);
        }
    }
    void Base() { LookupPass(D); }
    bool TooSlow(benchmark::State& State, const std::string& Case) {
        return TooSlowToRunWhole(State, Case, D.N, [&](int I) {
            benchmark::DoNotOptimize(D.Loaded->ReadText(D.Names[static_cast<std::size_t>(I)]));
        });
    }
    // Not a target's baseline: the pass that also copies each value out, as ReadText returns
    // its value by copy; it shows how much of ReadText's ratio is that copy.
    void BaseCopy() {
        for (const AnsiString& n : D.Names) {
            std::string v(D.Base.Lines[D.BaseMap.find(n)->second].substr(n.size() + 1));
            benchmark::DoNotOptimize(v);
        }
    }
    TData& D;
};

// ReadText beside the pass that also copies each value out: no target, for reference.
struct TReadCopyCase : TReadCase {
    using TReadCase::TReadCase;
    void Base() { BaseCopy(); }
};

// WriteText of every name once, a new value of the same length, beside LookupPass.
struct TWriteCase {
    explicit TWriteCase(int N) : D(Data(N)) {}
    void Case() {
        Alt = !Alt;
        const auto& values = Alt ? D.ValuesB : D.ValuesA;
        for (int i = 0; i < D.N; ++i)
            D.Loaded->WriteText(D.Names[i], values[i]);
        benchmark::ClobberMemory();
    }
    void Base() { LookupPass(D); }
    bool TooSlow(benchmark::State& State, const std::string& Case) {
        return TooSlowToRunWhole(State, Case, D.N, [&](int I) {
            auto i = static_cast<std::size_t>(I);
            D.Loaded->WriteText(D.Names[i], D.ValuesB[i]);
        });
    }
    const char* Fault() const {
        return D.Loaded->GetCount() != D.N ? "writing existing names added lines" : nullptr;
    }
    TData& D;
    bool Alt = false;
};

// Save of the loaded lines beside BaseWrite of the same bytes (what Save does to stay safe).
struct TSaveCase {
    explicit TSaveCase(int N) : D(Data(N)), Store(NewStore(FileName(N))) {
        Store->Load();
        Store->SetFileName("saved_" + FileName(N));
        BaseTarget = (gFolder / ("base_saved_" + FileName(N))).string();
    }
    void Case() { Store->Save(); }
    void Base() { BaseWrite(BaseTarget, D.Base.Bytes.get(), D.Base.Size); }
    TData& D;
    std::unique_ptr<TParameter> Store;
    std::string BaseTarget;
};

// What the window does in one run, on the 10-line file: a new store, Load, 10 ReadText, 10
// WriteText, Save; beside read and split, the hash map built, 20 look-ups and the flushed write.
struct TCycleCase {
    TCycleCase() : D(Data(CycleLines)) {
        File = "cycle.ini";
        std::filesystem::copy_file(D.Path, gFolder / File,
                                   std::filesystem::copy_options::overwrite_existing);
        BasePath = (gFolder / "base_cycle.ini").string();
        std::filesystem::copy_file(D.Path, BasePath,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void Case() {
        Alt = !Alt;
        const auto& values = Alt ? D.ValuesB : D.ValuesA;
        auto p = NewStore(File);
        p->Load();
        for (const AnsiString& n : D.Names)
            benchmark::DoNotOptimize(p->ReadText(n));
        for (int i = 0; i < D.N; ++i)
            p->WriteText(D.Names[i], values[i]);
        p->Save();
    }
    void Base() {
        TBaseFile f = BaseRead(BasePath);
        TBaseMap m = BaseIndex(f);
        std::size_t sum = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (const AnsiString& n : D.Names)
                sum += m.find(n)->second;
        benchmark::DoNotOptimize(sum);
        BaseWrite(BasePath, f.Bytes.get(), f.Size);
    }
    TData& D;
    std::string File, BasePath;
    bool Alt = false;
};

// An edit in the middle of the lines and its undoing, with (Case) or without (Base) a look-up
// after each: what a look-up costs right after an edit. Delete first: the middle line goes and
// comes back; Insert first: a new line comes and goes.
template <bool DeleteFirst> struct TEditCase {
    explicit TEditCase(int N) : D(Data(N)), Mid(N / 2) {
        Line = std::string(D.Loaded->Strings(Mid));
        (void)D.Loaded->ReadText(D.Names[0]); // the index exists before the first edit
    }
    void Edit(bool Read) {
        TParameter& p = *D.Loaded;
        if (DeleteFirst)
            p.Delete(Mid);
        else
            p.Insert(Mid, "Inserted=1");
        if (Read)
            benchmark::DoNotOptimize(p.TryReadText(D.Names[Next()], Value));
        if (DeleteFirst)
            p.Insert(Mid, Line);
        else
            p.Delete(Mid);
        if (Read)
            benchmark::DoNotOptimize(p.TryReadText(D.Names[Next()], Value));
    }
    void Case() { Edit(true); }
    void Base() { Edit(false); }
    std::size_t Next() {
        At = (At + 7919) % D.Names.size();
        return At;
    }
    TData& D;
    int Mid;
    std::string Line;
    AnsiString Value;
    std::size_t At = 0;
};

// TryReadText of every name once, into one string, beside LookupPass.
struct TTryReadCase {
    explicit TTryReadCase(int N) : D(Data(N)) {}
    void Case() {
        for (const AnsiString& n : D.Names)
            benchmark::DoNotOptimize(D.Loaded->TryReadText(n, Value));
    }
    void Base() { LookupPass(D); }
    TData& D;
    AnsiString Value;
};

// TryReadText of N names that have no entry, beside the same names looked up in the hash map.
struct TMissingCase {
    explicit TMissingCase(int N) : D(Data(N)) {
        for (int i = 1; i <= N; ++i)
            Missing.push_back("Nokey" + std::to_string(i));
    }
    void Case() {
        for (const AnsiString& n : Missing)
            benchmark::DoNotOptimize(D.Loaded->TryReadText(n, Value));
    }
    void Base() {
        std::size_t found = 0;
        for (const AnsiString& n : Missing)
            found += D.BaseMap.count(n);
        benchmark::DoNotOptimize(found);
    }
    TData& D;
    std::vector<AnsiString> Missing;
    AnsiString Value;
};

// Every name of a file whose names start with two double-byte characters, read into one string
// as TryReadText does, so that the names' hashing and comparison show.
struct TDoubleByteCase {
    explicit TDoubleByteCase(int N) : D(Data(N, TNames::DoubleByte)) {}
    void Case() {
        for (const AnsiString& n : D.Names)
            benchmark::DoNotOptimize(D.Loaded->TryReadText(n, Value));
    }
    void Base() { LookupPass(D); }
    TData& D;
    AnsiString Value;
};

// A file of ten million empty lines: a load and the first look-up, which finds nothing. The
// baseline loads as BaseLoad does and scans the lines for the name.
struct TEmptyLinesCase {
    TEmptyLinesCase() : Store(NewStore(EmptyLinesFile())), Path((gFolder / EmptyLinesFile())) {}
    void Case() {
        Store->Load();
        benchmark::DoNotOptimize(Store->TryReadText("Key", Value));
    }
    void Base() {
        TBaseFile f = BaseRead(Path.string());
        bool found = false;
        for (std::string_view l : f.Lines)
            if (l.substr(0, l.find('=')) == "Key")
                found = true;
        benchmark::DoNotOptimize(found);
    }
    std::unique_ptr<TParameter> Store;
    std::filesystem::path Path;
    AnsiString Value;
};

// A load of N lines, every other one of the name "Gone" in either case, and then DeleteEntry of
// that name (Case), beside the least a program does for it: read and split the bytes, then keep
// the lines of other names (Base).
struct TDeleteEntryCase {
    explicit TDeleteEntryCase(int N)
        : File("gone_" + std::to_string(N) + ".ini"), Path((gFolder / File).string()),
          Store(NewStore(File)) {
        WriteFile(gFolder / File, N, [](int I) {
            return (I % 2 ? (I % 4 == 1 ? "Gone=" : "GONE=") : Name(I) + "=") + std::to_string(I) +
                   "\r\n";
        });
    }
    void Case() {
        Store->Load();
        benchmark::DoNotOptimize(Store->DeleteEntry("gone"));
    }
    void Base() {
        TBaseFile f = BaseRead(Path);
        std::erase_if(f.Lines, [](std::string_view L) {
            return L.size() > 4 && L[4] == '=' && SameText(L.substr(0, 4), "gone");
        });
        benchmark::DoNotOptimize(f.Lines.size());
    }
    std::string File, Path;
    std::unique_ptr<TParameter> Store;
};

// One line of 100 MB whose name is nearly all of it, and the first look-up after it is added,
// which finds where the name ends and hashes it. Case: the name starts with a double-byte
// character; Base: the same line with two ASCII letters in its place.
struct TLongNameCase {
    TLongNameCase() {
        Ascii.assign(LongName, 'a');
        Ascii.replace(0, 2, "AB");
        Ascii.replace(LongName - 2, 2, "=v");
        DoubleByte = Ascii;
        DoubleByte.replace(0, 2, "\x83\x41");
    }
    void Run(const std::string& Line) {
        Store.Clear();
        Store.Add(Line);
        benchmark::DoNotOptimize(Store.TryReadText("x", Value));
    }
    void Case() { Run(DoubleByte); }
    void Base() { Run(Ascii); }
    TParameter Store{nullptr};
    std::string Ascii, DoubleByte;
    AnsiString Value;
};

// A file's names, for the passes that time the index's building: needs only the file and the
// names, so that ten million lines hold no values in memory.
struct TNamedFile {
    explicit TNamedFile(int N)
        : Path((gFolder / FileName(N)).string()), Store(NewStore(FileName(N))) {
        Names.reserve(static_cast<std::size_t>(N));
        for (int i = 1; i <= N; ++i)
            Names.push_back(Name(i));
    }
    void StorePass() {
        for (const AnsiString& n : Names)
            benchmark::DoNotOptimize(Store->TryReadText(n, Value));
    }
    // The baseline's first pass: its flat index built from the lines read, and every name
    // looked up.
    void BasePass() {
        TFlatIndex index(BaseFile);
        std::size_t sum = 0;
        for (const AnsiString& n : Names)
            sum += index.Find(n);
        benchmark::DoNotOptimize(sum);
    }
    std::string Path;
    std::unique_ptr<TParameter> Store;
    std::vector<AnsiString> Names;
    TBaseFile BaseFile;
    AnsiString Value;
};

// The first pass over every name after a Load (untimed), which builds the index, beside the
// baseline's first pass after its read (untimed): a flat index built and every name looked up.
struct TFirstReadCase : TNamedFile {
    using TNamedFile::TNamedFile;
    void PrepareCase() { Store->Load(); }
    void PrepareBase() {
        BaseFile = {}; // the last file freed first, so that two are never held
        BaseFile = BaseRead(Path);
    }
    void Case() { StorePass(); }
    void Base() { BasePass(); }
};

// Load and the first pass over every name, beside read, split, the flat index built and every
// name looked up: what a program that reads its settings once pays.
struct TLoadReadCase : TNamedFile {
    using TNamedFile::TNamedFile;
    void Case() {
        Store->Load();
        StorePass();
    }
    void Base() {
        BaseFile = {};
        BaseFile = BaseRead(Path);
        BasePass();
    }
};

// Load of a file changed moments before (its times set to now, then 20 ms, untimed, so that the
// file system's clock has ticked), beside BaseRead: a store that must tell a later change within
// that tick may not pay for it in proportion to the file. (A load within the very tick of the
// change digests the bytes: only they can tell such a change.)
struct TLoadFreshCase : TLoadCase {
    using TLoadCase::TLoadCase;
    void Touch() {
        if (::utimensat(AT_FDCWD, Path.c_str(), nullptr, 0) != 0)
            throw std::runtime_error("cannot touch " + Path);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    void PrepareCase() { Touch(); }
    void PrepareBase() { Touch(); }
};

// SaveIfUnchanged of a loaded store over its own file, again and again, beside Save of the same
// lines to another name: the check that nobody else wrote the file since, on a file that this
// store has just written (the freshest there is).
struct TCheckedSaveCase {
    explicit TCheckedSaveCase(int N) : D(Data(N)) {
        std::filesystem::copy_file(D.Path, gFolder / ("checked_" + FileName(N)),
                                   std::filesystem::copy_options::overwrite_existing);
        Checked = NewStore("checked_" + FileName(N));
        Checked->Load();
        Plain = NewStore(FileName(N));
        Plain->Load();
        Plain->SetFileName("plain_" + FileName(N));
    }
    void Case() {
        if (!Checked->SaveIfUnchanged())
            throw std::runtime_error("SaveIfUnchanged found its own file changed");
    }
    void Base() { Plain->Save(); }
    TData& D;
    std::unique_ptr<TParameter> Checked, Plain;
};

// The ratios are judged by a second timing: the case and its baseline in alternation, each
// sample a batch of at least 200 microseconds, and the medians of the samples compared. The
// machine and its disk are shared: a burst of other programs' writes can make one flushed save
// take ten times as long, and a busy neighbour slows a core for a while. Separate benchmarks
// then disagree by more than the targets allow; alternating samples share the bursts.
struct TPaired {
    double Case = 0, Base = 0; // seconds per run, medians
    int Pairs = 0;
};

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    std::size_t n = V.size();
    return n % 2 ? V[n / 2] : (V[n / 2 - 1] + V[n / 2]) / 2;
}

// CaseTimed and BaseTimed, when given, hold the seconds that the ops themselves count (their
// preparation left out) in place of the clock's.
template <class TCaseOp, class TBaseOp>
TPaired Paired(TCaseOp CaseOp, TBaseOp BaseOp, double* CaseTimed = nullptr,
               double* BaseTimed = nullptr) {
    constexpr double budget = 2.0, batch = 200e-6;
    constexpr int minPairs = 21, maxPairs = 1001;
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point t0) {
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    auto sample = [&](auto& op, int k) {
        double* timed = std::is_same_v<decltype(op), TCaseOp&> ? CaseTimed : BaseTimed;
        double before = timed ? *timed : 0;
        auto t0 = clock::now();
        for (int i = 0; i < k; ++i)
            op();
        return (timed ? *timed - before : seconds(t0)) / k;
    };
    // The first runs warm the page cache and the allocator and size the batches.
    sample(CaseOp, 1);
    sample(BaseOp, 1);
    int kc = std::max(1, static_cast<int>(batch / std::max(sample(CaseOp, 1), 1e-9)));
    int kb = std::max(1, static_cast<int>(batch / std::max(sample(BaseOp, 1), 1e-9)));
    std::vector<double> a, b;
    auto start = clock::now();
    for (int i = 0; i < maxPairs && (i < minPairs || seconds(start) < budget); ++i) {
        if (i % 2) {
            a.push_back(sample(CaseOp, kc));
            b.push_back(sample(BaseOp, kb));
        } else {
            b.push_back(sample(BaseOp, kb));
            a.push_back(sample(CaseOp, kc));
        }
    }
    return {Median(a), Median(b), static_cast<int>(a.size())};
}

// For a case whose every run needs a fresh start (a new Load, a file touched): each run is
// timed alone after its untimed preparation, and a sample is the mean of its runs.
template <class T> TPaired Paired(T& C) {
    if constexpr (requires { C.PrepareCase(); }) {
        using clock = std::chrono::steady_clock;
        double caseSeconds = 0, baseSeconds = 0;
        auto timed = [](auto Prepare, auto Op, double& Seconds) {
            Prepare();
            auto t0 = clock::now();
            Op();
            Seconds += std::chrono::duration<double>(clock::now() - t0).count();
        };
        // Paired divides a batch's time by its runs; each batch adds only what its runs took.
        TPaired p = Paired([&] { timed([&] { C.PrepareCase(); }, [&] { C.Case(); }, caseSeconds); },
                           [&] { timed([&] { C.PrepareBase(); }, [&] { C.Base(); }, baseSeconds); },
                           &caseSeconds, &baseSeconds);
        return p;
    } else {
        return Paired([&] { C.Case(); }, [&] { C.Base(); });
    }
}

// ---- the table of cases: each registers its benchmarks and prints its ratio lines ----

// The ratio a case may reach to its baseline: Ratio, or RatioFrom at From lines and more.
struct TTarget {
    double Ratio = 0; // 0: no target, a line for reference
    int From = INT_MAX;
    double RatioFrom = 0;
    double At(int N) const { return N >= From ? RatioFrom : Ratio; }
};

// A case made at N lines, or without a size where it has no constructor from one.
template <class T> T Make(int N) {
    if constexpr (std::is_constructible_v<T, int>)
        return T(N);
    else
        return T();
}

// The timed loop of the case (or of its baseline), with the case's own checks around it: a pass
// too slow to run whole, a result that shows the store did not do the work.
template <class T> void Run(benchmark::State& State, const std::string& Name, int N, bool AsBase) {
    T c = Make<T>(N);
    if (AsBase) {
        for (auto _ : State) {
            if constexpr (requires { c.PrepareBase(); }) {
                State.PauseTiming();
                c.PrepareBase();
                State.ResumeTiming();
            }
            c.Base();
        }
        return;
    }
    if constexpr (requires { c.TooSlow(State, Name); })
        if (c.TooSlow(State, Name))
            return;
    if constexpr (requires { c.PrepareCase(); }) {
        for (auto _ : State) {
            State.PauseTiming();
            c.PrepareCase();
            State.ResumeTiming();
            c.Case();
        }
    } else {
        for (auto _ : State)
            c.Case();
    }
    if constexpr (requires { c.Fault(); })
        if (const char* fault = c.Fault())
            State.SkipWithError(fault);
}

template <class T> TPaired PairAt(int N) {
    T c = Make<T>(N);
    return Paired(c);
}

struct TCase {
    const char* Name;
    const char* Base;
    std::span<const int> Sizes; // empty: one run, named without a size
    TTarget Target;
    void (*Run)(benchmark::State&, const std::string&, int, bool);
    TPaired (*Pair)(int);
    bool Prepared; // each run needs an untimed start of its own
};

// Runs of a case that prepares each one: Google Benchmark would otherwise run it until half a
// second of timed runs has passed, however long the untimed preparations take.
constexpr benchmark::IterationCount PreparedRuns = 10;

template <class T>
constexpr TCase Case(const char* Name, const char* Base, std::span<const int> Sizes,
                     TTarget Target) {
    return {Name, Base, Sizes, Target, &Run<T>, &PairAt<T>, requires(T & C){C.PrepareCase();
}
}; // namespace
}

constexpr std::span<const int> NoSize;

// Each case with its baseline, sizes and target; what each times stands beside its type above.
// A baseline that several cases share is registered by the first of them.
const TCase CaseTable[] = {
    Case<TLoadCase>("Load", "BaseLoad", LoadFileSizes, {2.0, 1'000'000, 1.2}),
    Case<TLoadFreshCase>("LoadFresh", "BaseLoadFresh", EditSizes, {2.0, 1'000'000, 1.2}),
    Case<TFirstReadCase>("FirstRead", "BaseFirstRead", FirstReadSizes, {2.0, 1'000'000, 1.2}),
    Case<TLoadReadCase>("LoadRead", "BaseLoadRead", EditSizes, {2.0, 1'000'000, 1.2}),
    Case<TReadCase>("ReadText", "BaseLookup", CommonSizes, {2.0}),
    Case<TTryReadCase>("TryReadText", "BaseLookup", CommonSizes, {2.0}),
    Case<TMissingCase>("MissingRead", "BaseMissing", CommonSizes, {2.0}),
    Case<TWriteCase>("WriteText", "BaseLookup", CommonSizes, {2.0}),
    Case<TSaveCase>("Save", "BaseSave", CommonSizes, {1.5}),
    Case<TCheckedSaveCase>("SaveIfUnchanged", "PlainSave", EditSizes, {1.2}),
    Case<TCycleCase>("AppCycle", "BaseAppCycle", NoSize, {1.2}),
    Case<TEditCase<true>>("DeleteRead", "DeleteOnly", EditSizes, {1.2}),
    Case<TEditCase<false>>("InsertRead", "InsertOnly", EditSizes, {1.2}),
    Case<TDoubleByteCase>("DoubleByteRead", "BaseDoubleByteLookup", EditSizes, {2.0}),
    Case<TEmptyLinesCase>("EmptyLines", "BaseEmptyLines", NoSize, {1.2}),
    Case<TDeleteEntryCase>("DeleteEntry", "BaseDeleteEntry", EditSizes, {2.5}),
    Case<TLongNameCase>("LongName", "BaseLongName", NoSize, {1.2}),
    // How much of ReadText's ratio is the copy of each value that it returns.
    Case<TReadCopyCase>("ReadText", "BaseLookupCopy", CommonSizes, {}),
};

// Calls F(N, "/N") for each size of C, or F(0, "") for a case without sizes.
template <class TF> void ForEachSize(const TCase& C, TF F) {
    if (C.Sizes.empty())
        F(0, std::string());
    for (int n : C.Sizes)
        F(n, "/" + std::to_string(n));
}

void RegisterCases() {
    std::set<std::string> registered;
    for (const TCase& c : CaseTable)
        ForEachSize(c, [&](int N, const std::string& Suffix) {
            for (bool asBase : {false, true}) {
                std::string name = (asBase ? c.Base : c.Name) + Suffix;
                if (!registered.insert(name).second)
                    continue;
                auto run = c.Run;
                auto* b =
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 [run, name, N, asBase](benchmark::State& State) {
                                                     run(State, name, N, asBase);
                                                 })
                        ->UseRealTime()
                        ->Unit(benchmark::kMicrosecond);
                if (c.Prepared)
                    b->Iterations(PreparedRuns);
            }
        });
}

// Names that share one slot of a hash that no key hides: each is 14 pairs of words, and either
// word of a pair may differ from the first spelling in its top bit (with bit 34 in the second),
// a difference that a multiply passes on unchanged and the next word takes back. Beside them,
// as many names made the same way from random digits: the same lengths and the same bytes from
// 0x80 up, which take the double-byte rules' slower path, in the same places.
constexpr int CraftedPairs = 14;
constexpr int CraftedNames = 1 << CraftedPairs;

std::string PairedName(int I, std::mt19937_64* Random) {
    std::string name;
    for (int k = 0; k < CraftedPairs; ++k) {
        std::string a = "01234567", b = "89012345";
        if (Random) {
            for (std::string* w : {&a, &b})
                for (char& c : *w)
                    c = static_cast<char>('0' + (*Random)() % 10);
            // A digit that stays one with bit 2 flipped: "8" and "9" would become "<" and "=",
            // and an "=" ends the name there, so half the names would be short and not found.
            b[4] = static_cast<char>('0' + (*Random)() % 8);
        }
        if (I >> k & 1) {
            a[7] = static_cast<char>(a[7] ^ 0x80); // half-width katakana: a byte of its own
            b[7] = static_cast<char>(b[7] ^ 0x80);
            b[4] = static_cast<char>(b[4] ^ 0x04);
        }
        name += a + b;
    }
    return name;
}

std::string CraftedName(int I) {
    return PairedName(I, nullptr);
}

std::string RandomName(int I) {
    std::mt19937_64 random(static_cast<std::uint64_t>(I) * 0x9E3779B97F4A7C15ull + 1);
    return PairedName(I, &random);
}

// Load of a file of those names, then a look-up of each.
struct TCraftedCase {
    TCraftedCase() {
        for (int i = 0; i < CraftedNames; ++i) {
            Crafted.push_back(CraftedName(i));
            Random.push_back(RandomName(i));
        }
        WriteFile(gFolder / "crafted.ini", CraftedNames,
                  [&](int I) { return Crafted[static_cast<std::size_t>(I - 1)] + "=1\r\n"; });
        WriteFile(gFolder / "random.ini", CraftedNames,
                  [&](int I) { return Random[static_cast<std::size_t>(I - 1)] + "=1\r\n"; });
    }
    static void Pass(const std::string& File, const std::vector<std::string>& Names) {
        auto p = NewStore(File);
        p->Load();
        AnsiString v;
        for (const std::string& n : Names)
            benchmark::DoNotOptimize(p->TryReadText(n, v));
    }
    void Case() { Pass("crafted.ini", Crafted); }
    void Base() { Pass("random.ini", Random); }
    std::vector<std::string> Crafted, Random;
};

// The close on the window's file (SaveMerged: read again if changed, save only over what was read)
// beside a load and a plain save. What the checks (the bytes compared three times) cost.
struct TCheckedCloseCase {
    TCheckedCloseCase() {
        std::filesystem::copy_file(gFolder / FileName(CycleLines), gFolder / "close.ini",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void Case() {
        auto p = NewStore("close.ini");
        p->Load();
        const char* value = (Alt = !Alt) ? "a" : "b";
        p->SaveMerged([&](TParameter& Lines) { Lines.WriteText("Key0000001", value); });
    }
    void Base() {
        auto p = NewStore("close.ini");
        p->Load();
        p->WriteText("Key0000001", (Alt = !Alt) ? "a" : "b");
        p->Save();
    }
    bool Alt = false;
};

// ---- memory of a loaded store ----

std::size_t HeapInUse() {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd; // large blocks are mapped apart and counted in hblkhd
}

long StatusKb(const char* Key) {
    std::ifstream s("/proc/self/status");
    std::string line;
    std::size_t len = std::strlen(Key);
    while (std::getline(s, line))
        if (line.compare(0, len, Key) == 0 && line.size() > len && line[len] == ':')
            return std::atol(line.c_str() + len + 1);
    return -1;
}

// Lets VmHWM report the peak from now on (Linux 4.0 and later).
bool ResetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return static_cast<bool>(f);
}

struct TMemory {
    double HeapPerLine = 0; // what stays allocated, per line
    double RssPerLine = 0;  // growth of the resident set, per line
    double PeakPerLine = 0; // peak resident growth while loading, per line
};

template <class TMake> TMemory Measure(int N, TMake Make) {
    malloc_trim(0);
    bool peak = ResetPeak();
    std::size_t h0 = HeapInUse();
    long rss0 = StatusKb("VmRSS");
    auto held = Make();
    TMemory m;
    m.HeapPerLine = double(HeapInUse() - h0) / N;
    m.RssPerLine = double(StatusKb("VmRSS") - rss0) * 1024 / N;
    // Without the reset VmHWM would hold an earlier peak; say so rather than print it.
    m.PeakPerLine = peak ? double(StatusKb("VmHWM") - rss0) * 1024 / N : -1;
    benchmark::DoNotOptimize(held);
    return m;
}

TMemory gStoreMemory, gLoadedMemory, gBaseMemory, gSavedMemory, gCheckedMemory;
bool gMemoryMeasured = false;

void MeasureMemory() {
    const int n = MemoryLines;
    std::string last = Name(n);
    gLoadedMemory = Measure(n, [&] {
        auto p = NewStore(FileName(n));
        p->Load();
        return p;
    });
    gStoreMemory = Measure(n, [&] {
        auto p = NewStore(FileName(n));
        p->Load();
        // A store may build its index on the first read; that belongs to its footprint.
        benchmark::DoNotOptimize(p->ReadText(last));
        return p;
    });
    // Load, read every name, write every name and save, plainly or checked: a checked save
    // may hold no more (nor reach a higher peak) than a plain one.
    auto updated = [&](const char* Copy, bool Checked) {
        std::filesystem::copy_file(gFolder / FileName(n), gFolder / Copy,
                                   std::filesystem::copy_options::overwrite_existing);
        return Measure(n, [&] {
            auto p = NewStore(Copy);
            p->Load();
            AnsiString v;
            for (int i = 1; i <= n; ++i)
                benchmark::DoNotOptimize(p->TryReadText(Name(i), v));
            for (int i = 1; i <= n; ++i)
                p->WriteText(Name(i), Value(i, true));
            if (!Checked)
                p->Save();
            else if (!p->SaveIfUnchanged())
                throw std::runtime_error("SaveIfUnchanged found its own file changed");
            return p;
        });
    };
    gSavedMemory = updated("memory_saved.ini", false);
    gCheckedMemory = updated("memory_checked.ini", true);
    gBaseMemory = Measure(
        n, [&] { return std::make_unique<TBaseFile>(BaseRead((gFolder / FileName(n)).string())); });
    gMemoryMeasured = true;
}

// ---- the summary ----

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Reports) override {
        ConsoleReporter::ReportRuns(Reports);
        for (const Run& r : Reports) {
            bool use =
                r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : r.repetitions <= 1;
            if (!use || r.error_occurred || r.iterations == 0)
                continue;
            std::string key = r.run_name.function_name;
            if (!r.run_name.args.empty())
                key += "/" + r.run_name.args;
            Seconds[key] = r.real_accumulated_time / static_cast<double>(r.iterations);
        }
    }
    std::map<std::string, double> Seconds;
};

constexpr int FirstEditLoads = 9;

struct TFirstEdit {
    double First = 0, Next = 0; // seconds, medians
};

// Loads the file again and again and times the first edit after each Load and the same edit
// once more. Edit(P, -1) runs untimed before them.
template <class TEdit> TFirstEdit FirstAfterLoad(const std::string& File, TEdit Edit) {
    using clock = std::chrono::steady_clock;
    auto p = NewStore(File);
    std::vector<double> first, next;
    for (int k = 0; k < FirstEditLoads; ++k) {
        p->Load();
        Edit(*p, -1);
        auto t0 = clock::now();
        Edit(*p, 0);
        auto t1 = clock::now();
        Edit(*p, 1);
        auto t2 = clock::now();
        first.push_back(std::chrono::duration<double>(t1 - t0).count());
        next.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    return {Median(first), Median(next)};
}

void PrintSummary(const TRatioReporter& R) {
    std::printf("\nRatios to the baselines (real time; lower is better):\n");
    int met = 0, missed = 0;
    // Paired times the case and its baseline afresh in alternation (see Paired); the separate
    // medians of the benchmarks are shown beside.
    auto line = [&](const TCase& C, int N, const std::string& Suffix) {
        std::string c = C.Name + Suffix, b = C.Base + Suffix;
        double limit = C.Target.At(N);
        auto bs = R.Seconds.find(b);
        auto cs = R.Seconds.find(c);
        auto ex = gExtrapolated.find(c);
        if (bs == R.Seconds.end() || (cs == R.Seconds.end() && ex == gExtrapolated.end()))
            return;
        bool extrapolated = cs == R.Seconds.end();
        double t = extrapolated ? ex->second : cs->second;
        double ratio = t / bs->second;
        char note[128] = "";
        if (extrapolated) {
            std::snprintf(note, sizeof note, "  [extrapolated from a sample]");
        } else {
            TPaired pr = C.Pair(N);
            std::snprintf(note, sizeof note,
                          "  [%d alternating samples; separate benchmarks gave %.2fx]", pr.Pairs,
                          ratio);
            ratio = pr.Case / pr.Base;
        }
        bool ok = ratio <= limit;
        (ok ? met : missed)++;
        std::printf("  %-18s %9.2fx %-24s (target %gx) %s%s\n", c.c_str(), ratio, (b + ",").c_str(),
                    limit, ok ? "OK" : "MISSED", note);
        std::fflush(stdout);
    };
    for (const TCase& c : CaseTable)
        if (c.Target.Ratio > 0)
            ForEachSize(c, [&](int N, const std::string& Suffix) { line(c, N, Suffix); });
    {
        std::printf("\nBeside what the same work takes on names of no design:\n");
        auto report = [&](const char* What, const char* Base, double Limit, TPaired P) {
            double ratio = P.Case / P.Base;
            bool ok = ratio <= Limit;
            (ok ? met : missed)++;
            std::printf("  %-44s %9.2fx %-22s (target %gx) %s  [%.1f us beside %.1f us, %d "
                        "alternating samples]\n",
                        What, ratio, Base, Limit, ok ? "OK" : "MISSED", P.Case * 1e6, P.Base * 1e6,
                        P.Pairs);
            std::fflush(stdout);
        };
        TCraftedCase crafted;
        report("Load and read 16,384 crafted names", "random names,", 1.2, Paired(crafted));
        TCheckedCloseCase close;
        report("Close: SaveMerged, 10 lines", "Load and Save,", 1.1, Paired(close));
    }
    {
        std::printf("\nThe first edit after a Load beside the same edit once more (median of %d "
                    "Loads; target 10x):\n",
                    FirstEditLoads);
        auto report = [&](const char* What, TFirstEdit E) {
            double ratio = E.First / E.Next;
            bool ok = ratio <= 10.0;
            (ok ? met : missed)++;
            std::printf("  %-46s first %8.2f us, again %6.2f us %7.1fx %s\n", What, E.First * 1e6,
                        E.Next * 1e6, ratio, ok ? "OK" : "MISSED");
            std::fflush(stdout);
        };
        report("Add, 10,000,000 lines",
               FirstAfterLoad(FileName(10'000'000),
                              [](TParameter& P, int K) { P.Add("Added=" + std::to_string(K)); }));
        report("WriteText in place, 1,000,000 lines of 6 bytes",
               FirstAfterLoad(ShortLinesFile(), [](TParameter& P, int K) {
                   if (K < 0) { // before the timing: the index is built on the first look-up
                       AnsiString v;
                       benchmark::DoNotOptimize(P.TryReadText("x", v));
                       return;
                   }
                   // The second write far from the first, so that neither finds it in a cache.
                   P.WriteText(ShortName(K ? MemoryLines / 2 : 1), "2");
               }));
    }
    std::printf("\nFor reference, without targets:\n");
    for (const TCase& c : CaseTable)
        if (c.Target.Ratio == 0)
            ForEachSize(c, [&](int N, const std::string& Suffix) {
                std::string name = c.Name + Suffix, base = c.Base + Suffix;
                if (!R.Seconds.count(name) || !R.Seconds.count(base))
                    return;
                TPaired pr = c.Pair(N);
                std::printf("  %-18s %9.2fx %s\n", name.c_str(), pr.Case / pr.Base, base.c_str());
            });
    if (gMemoryMeasured) {
        auto peak = [](double P) {
            char buf[32];
            if (P < 0)
                std::snprintf(buf, sizeof buf, "n/a");
            else
                std::snprintf(buf, sizeof buf, "+%.1f", P);
            return std::string(buf);
        };
        bool ok = gStoreMemory.HeapPerLine <= 80.0;
        (ok ? met : missed)++;
        std::printf("\nMemory of %d loaded lines of 36 bytes (store: after Load and one ReadText; "
                    "resident and peak growth as a cross-check):\n",
                    MemoryLines);
        std::printf("  store:    %6.1f bytes/line held on the heap, %.1f MB (target 80) %s;  "
                    "resident +%.1f, peak %s bytes/line\n",
                    gStoreMemory.HeapPerLine, gStoreMemory.HeapPerLine * MemoryLines / 1e6,
                    ok ? "OK" : "MISSED", gStoreMemory.RssPerLine,
                    peak(gStoreMemory.PeakPerLine).c_str());
        std::printf("  loaded:   %6.1f bytes/line held on the heap after Load alone, before any "
                    "look-up builds the index\n",
                    gLoadedMemory.HeapPerLine);
        std::printf("  baseline: %6.1f bytes/line held on the heap, %.1f MB (the file's bytes and "
                    "a view per line);  resident +%.1f, peak %s bytes/line\n",
                    gBaseMemory.HeapPerLine, gBaseMemory.HeapPerLine * MemoryLines / 1e6,
                    gBaseMemory.RssPerLine, peak(gBaseMemory.PeakPerLine).c_str());
        // The checked save's held heap and peak beside the plain save's, each within 10%.
        bool heapOk = gCheckedMemory.HeapPerLine <= 1.1 * gSavedMemory.HeapPerLine;
        bool peakOk = gCheckedMemory.PeakPerLine <= 1.1 * gSavedMemory.PeakPerLine;
        (heapOk ? met : missed)++;
        (peakOk ? met : missed)++;
        std::printf(
            "  after Load, a read and a write of every name and Save: %.1f bytes/line held, "
            "peak %s;\n  the same with SaveIfUnchanged: %.1f held (%.2fx, target 1.1x) %s, "
            "peak %s (%.2fx, target 1.1x) %s\n",
            gSavedMemory.HeapPerLine, peak(gSavedMemory.PeakPerLine).c_str(),
            gCheckedMemory.HeapPerLine, gCheckedMemory.HeapPerLine / gSavedMemory.HeapPerLine,
            heapOk ? "OK" : "MISSED", peak(gCheckedMemory.PeakPerLine).c_str(),
            gCheckedMemory.PeakPerLine / gSavedMemory.PeakPerLine, peakOk ? "OK" : "MISSED");
    }
    std::printf("\n%d targets met, %d missed\n", met, missed);
}

} // namespace

int main(int argc, char** argv) {
    // By default five repetitions of every case, interleaved in random order, and their median:
    // saving waits on a disk that other programs share, and interleaving lets a busy spell fall
    // on a case and its baseline alike. Flags given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    static char reps[] = "--benchmark_repetitions=5";
    static char mixed[] = "--benchmark_enable_random_interleaving=true";
    static char aggr[] = "--benchmark_display_aggregates_only=true";
    args.push_back(reps);
    args.push_back(mixed);
    args.push_back(aggr);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;

    std::string templ = (std::filesystem::temp_directory_path() / "plimo-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    gFolder = templ;
    int rc = 0;
    try {
        for (int size : LoadFileSizes)
            WriteLinesFile(gFolder / FileName(size), size);
        for (int size : EditSizes)
            WriteLinesFile(gFolder / FileName(size, TNames::DoubleByte), size, TNames::DoubleByte);
        WriteFile(gFolder / EmptyLinesFile(), EmptyLines, [](int) { return "\r\n"; });
        WriteFile(gFolder / ShortLinesFile(), MemoryLines,
                  [](int I) { return ShortName(I) + "=1\r\n"; });
        MeasureMemory();
        RegisterCases();
        TRatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintSummary(reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(gFolder);
    return rc;
}
