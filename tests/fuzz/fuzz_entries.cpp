// Random edits of a store against a plain vector of lines with the entry rules written out here:
// a linear scan for the first line whose name (the text before its first "=" that is not a trail
// byte) equals the asked name with ASCII case ignored. This keeps the store's index honest.
//
// The input is a script, one operation a line; arguments are split at TAB and may use the
// escapes \n \r \t \0 \z (0x1A) \\ and \xHH:
//   A line | I index TAB line | D index | C | W name TAB value | R name | N name TAB integer |
//   Q name | F name TAB bits | L file bytes (loaded) | S (saved and compared) | M (load, no file)
//   B prefix TAB count (that many lines prefix<i>=<i>, so the index grows)
//   G name TAB value TAB times [TAB kilobytes] (rewrites alternating short and long values, so
//     dead bytes pile up)
//   E seed TAB count (that many random inserts and deletes of lines that share a few names,
//     each followed by a look-up, so the index lives through long runs of edits)
//   X name (DeleteEntry: every line of the name goes, few or many)
// Every insert and delete is followed by look-ups of the names it touched.
#include "FuzzCheck.h"
#include "common/ModelLines.h"
#include "plimo/store/Param.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace plimo;

namespace {

// The model's scans are the hot path and tell the fuzzer nothing about the store.
#define MODEL_CODE __attribute__((no_sanitize("coverage")))

MODEL_CODE bool Lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

MODEL_CODE std::string_view NameOf(std::string_view Line, bool& IsEntry) {
    IsEntry = false;
    std::size_t i = 0;
    // Byte by byte up to each "=" in turn; past the last one there is nothing to find.
    for (std::size_t eq = Line.find('='); eq != std::string_view::npos; eq = Line.find('=', i)) {
        while (i < eq)
            i += Lead(static_cast<unsigned char>(Line[i])) ? 2 : 1;
        if (i == eq) {
            IsEntry = true;
            return Line.substr(0, i);
        }
        // That "=" was a trail byte; i stands just past it.
    }
    return Line;
}

// ASCII letters match either case; a double-byte character matches only itself.
MODEL_CODE bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
        if (Lead(a)) {
            if (a != b || (i + 1 < A.size() && A[i + 1] != B[i + 1]))
                return false;
            ++i;
            continue;
        }
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a) != lower(b))
            return false;
    }
    return true;
}

struct TModel {
    std::vector<std::string> Lines;

    MODEL_CODE std::optional<std::size_t> Find(std::string_view Name) const {
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            bool entry = false;
            std::string_view name = NameOf(Lines[i], entry);
            if (entry && SameName(name, Name))
                return i;
        }
        return std::nullopt;
    }
    std::string Raw(std::string_view Name) const {
        auto at = Find(Name);
        if (!at)
            return {};
        bool entry = false;
        return Lines[*at].substr(NameOf(Lines[*at], entry).size() + 1);
    }
    void Store(std::string_view Name, std::string_view Value) {
        std::string line = std::string(Name) + "=" + std::string(Value);
        if (auto at = Find(Name))
            Lines[*at] = line;
        else
            Lines.push_back(line);
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : Lines)
            text.append(line).append("\r\n");
        return text;
    }
};

bool HasBreak(std::string_view S) {
    return S.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Whether the line of Name would not give Name back (it holds "=", or its last byte leads and
// takes the "=" after it): such a name could never be found again, so writes refuse it.
bool Misread(std::string_view Name) {
    const std::string line = std::string(Name) + "=";
    bool entry = false;
    return NameOf(line, entry) != Name || !entry;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view S) {
    std::string out;
    for (std::size_t i = 0; i < S.size(); ++i) {
        if (S[i] != '\\' || i + 1 == S.size()) {
            out.push_back(S[i]);
            continue;
        }
        char e = S[++i];
        switch (e) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case '0':
            out.push_back('\0');
            break;
        case 'z':
            out.push_back('\x1A');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case 'x':
            if (i + 2 < S.size() && HexValue(S[i + 1]) >= 0 && HexValue(S[i + 2]) >= 0) {
                out.push_back(static_cast<char>(HexValue(S[i + 1]) * 16 + HexValue(S[i + 2])));
                i += 2;
                break;
            }
            [[fallthrough]];
        default:
            out.push_back('\\');
            out.push_back(e);
        }
    }
    return out;
}

std::vector<std::string> Arguments(std::string_view S) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = S.find('\t', start);
        args.push_back(Unescape(S.substr(start, tab - start)));
        if (tab == std::string_view::npos)
            return args;
        start = tab + 1;
    }
}

long long Number(const std::string& S) {
    long long v = 0;
    bool negative = !S.empty() && S[0] == '-';
    for (std::size_t i = negative ? 1 : 0; i < S.size() && i < 12; ++i)
        if (S[i] >= '0' && S[i] <= '9')
            v = v * 10 + (S[i] - '0');
    return negative ? -v : v;
}

// A list index as the store takes it.
long long Index(const std::string& S) {
    return std::clamp<long long>(Number(S), INT_MIN, INT_MAX);
}

std::string IndexMessage(long long Index) {
    return "\x83\x8A\x83\x58\x83\x67\x82\xCC\x83\x43\x83\x93\x83\x66\x83\x62\x83\x4E\x83\x58\x82"
           "\xAA\x94\xCD\x88\xCD\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x20\x28" +
           std::to_string(Index) + ")";
}

// One scratch folder per fuzzing process, on tmpfs when there is one. Plain buffers, so that
// the clean-up at exit does not depend on the order of static destruction.
char ScratchFolder[64];
char ScratchFile[96];

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        if (!base)
            base = P_tmpdir;
        std::snprintf(ScratchFolder, sizeof ScratchFolder, "%s/plimo-fuzz-XXXXXX", base);
        FUZZ_CHECK(mkdtemp(ScratchFolder) != nullptr, "no scratch folder");
        std::snprintf(ScratchFile, sizeof ScratchFile, "%s/entries.ini", ScratchFolder);
        std::atexit([] {
            unlink(ScratchFile);
            rmdir(ScratchFolder);
        });
        return std::string(ScratchFolder);
    }();
    return folder;
}

std::string ReadAll(const std::string& Path) {
    std::string bytes;
    if (FILE* f = std::fopen(Path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void WriteAll(const std::string& Path, std::string_view Bytes) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write the scratch file");
    FUZZ_CHECK(std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size(), "short write");
    std::fclose(f);
}

void CheckSame(const TParameter& Store, const TModel& Model, std::string_view Script) {
    bool same = Store.GetCount() == static_cast<int>(Model.Lines.size());
    for (int i = 0; same && i < Store.GetCount(); ++i)
        same = Store.Strings(i) == Model.Lines[static_cast<std::size_t>(i)];
    if (!same) {
        fuzz::Dump("script", Script);
        for (int i = 0; i < Store.GetCount(); ++i)
            fuzz::Dump("  store line", Store.Strings(i));
        for (const std::string& line : Model.Lines)
            fuzz::Dump("  model line", line);
    }
    FUZZ_CHECK(same, "the store's lines differ from the model's");
}

// The store's ReadText against the model's, including the error and its message.
void CheckRead(const TParameter& Store, const TModel& Model, const std::string& Name,
               std::string_view Op) {
    std::string raw = Model.Raw(Name);
    std::optional<std::string> expected;
    if (raw == "\x1A")
        expected = "";
    else if (!raw.empty())
        expected = raw;
    try {
        std::string got = Store.ReadText(Name);
        if (!expected || got != *expected) {
            fuzz::Dump("operation", Op);
            fuzz::Dump("read", got);
        }
        FUZZ_CHECK(expected.has_value(), "read a name that has no entry");
        FUZZ_CHECK(got == *expected, "read another value");
    } catch (const EValueName& E) {
        if (expected)
            fuzz::Dump("operation", Op);
        FUZZ_CHECK(!expected.has_value(), "missed an entry");
        FUZZ_CHECK(E.Message() == "Name '" + Name + "' is not found in parameters.",
                   "wrong message");
    }
}

// After an insert or a delete at At: the name of the line that came or went, and of the lines
// now on either side of At.
void ProbeAround(const TParameter& Store, const TModel& Model, std::size_t At,
                 const std::string& Line, std::string_view Op) {
    bool entry = false;
    CheckRead(Store, Model, std::string(NameOf(Line, entry)), Op);
    for (std::size_t i = At > 0 ? At - 1 : 0; i <= At + 1 && i < Model.Lines.size(); ++i)
        CheckRead(Store, Model, std::string(NameOf(Model.Lines[i], entry)), Op);
}

// The list error for an index out of range; a line that the store refuses anyway may be refused
// for that first.
template <class TAction>
void ExpectIndexError(TAction Action, long long Index, bool MayRefuse = false) {
    bool raised = false;
    try {
        Action();
    } catch (const EStringListError& E) {
        raised = true;
        FUZZ_CHECK(E.Message() == IndexMessage(Index), "wrong list error message");
    } catch (const EInvalidValue&) {
        raised = MayRefuse;
    }
    FUZZ_CHECK(raised, "an index out of range was taken");
}

// One line of the script, taken apart.
struct TStep {
    std::string_view Op;
    char Code;
    std::vector<std::string> Args;
    std::string First;
    std::string Second;
    long long Count; // the model's lines before the step
};

void AddOrInsert(TParameter& Store, TModel& Model, const TStep& Step) {
    const std::string& line = Step.Code == 'A' ? Step.First : Step.Second;
    long long at = Step.Code == 'A' ? Step.Count : Index(Step.First);
    if (at < 0 || at > Step.Count) {
        ExpectIndexError([&] { Store.Insert(static_cast<int>(at), line); }, at, HasBreak(line));
        return;
    }
    try {
        if (Step.Code == 'A')
            FUZZ_CHECK(Store.Add(line) == Step.Count, "Add returned another index");
        else
            Store.Insert(static_cast<int>(at), line);
    } catch (const EInvalidValue&) {
        // The file could not keep such a line as one line.
        FUZZ_CHECK(HasBreak(line), "refused a plain line");
        return;
    }
    FUZZ_CHECK(!HasBreak(line), "took a line that holds CR, LF or NUL");
    Model.Lines.insert(Model.Lines.begin() + at, line);
    ProbeAround(Store, Model, static_cast<std::size_t>(at), line, Step.Op);
}

void DeleteLine(TParameter& Store, TModel& Model, const TStep& Step) {
    long long at = Index(Step.First);
    if (at < 0 || at >= Step.Count) {
        ExpectIndexError([&] { Store.Delete(static_cast<int>(at)); }, at);
        return;
    }
    Store.Delete(static_cast<int>(at));
    std::string gone = Model.Lines[static_cast<std::size_t>(at)];
    Model.Lines.erase(Model.Lines.begin() + at);
    ProbeAround(Store, Model, static_cast<std::size_t>(at), gone, Step.Op);
}

void ClearLines(TParameter& Store, TModel& Model, const TStep& /*Step*/) {
    Store.Clear();
    Model.Lines.clear();
}

void WriteEntry(TParameter& Store, TModel& Model, const TStep& Step) {
    std::string value = Step.Second;
    if (Step.Code == 'N')
        value = std::to_string(static_cast<std::int32_t>(Number(Step.Second)));
    if (Step.Code == 'F') {
        static constexpr std::string_view names[] = {"fsBold", "fsItalic", "fsUnderline",
                                                     "fsStrikeOut"};
        long long bits = Number(Step.Second);
        value = "[";
        for (int i = 0; i < 4; ++i)
            if (bits & (1 << i))
                value += std::string(value.size() > 1 ? "," : "") + std::string(names[i]);
        value += "]";
    }
    if (HasBreak(Step.First) || HasBreak(value) || Misread(Step.First)) {
        bool refused = false;
        try {
            Store.WriteText(Step.First, value);
        } catch (const EInvalidValue&) {
            refused = true;
        }
        FUZZ_CHECK(refused, "wrote a line that holds CR, LF or NUL or reads as another name");
        return;
    }
    if (Step.Code == 'W')
        Store.WriteText(Step.First, value);
    else if (Step.Code == 'N')
        Store.WriteInteger(Step.First, static_cast<std::int32_t>(Number(Step.Second)));
    else {
        TFontStyles styles;
        for (int i = 0; i < 4; ++i)
            if (Number(Step.Second) & (1 << i))
                styles.Include(static_cast<TFontStyle>(i));
        Store.WriteFontStyles(Step.First, styles);
    }
    Model.Store(Step.First, value.empty() ? std::string("\x1A") : value);
    CheckRead(Store, Model, Step.First, Step.Op);
}

void ReadEntry(TParameter& Store, TModel& Model, const TStep& Step) {
    CheckRead(Store, Model, Step.First, Step.Op);
}

void ReadIntegerEntry(TParameter& Store, TModel& Model, const TStep& Step) {
    std::string raw = Model.Raw(Step.First);
    if (raw.empty()) {
        bool missing = false;
        try {
            Store.ReadInteger(Step.First);
        } catch (const EValueName&) {
            missing = true;
        }
        FUZZ_CHECK(missing, "ReadInteger of a missing entry");
        return;
    }
    std::int32_t expected = 0;
    bool valid = raw != "\x1A" && TryStrToInt(raw, expected);
    try {
        FUZZ_CHECK(Store.ReadInteger(Step.First) == expected && valid, "ReadInteger disagrees");
    } catch (const EConvertError&) {
        FUZZ_CHECK(!valid, "ReadInteger refused an integer");
    }
}

void LoadBytes(TParameter& Store, TModel& Model, const TStep& Step) {
    std::string bytes;
    for (std::size_t i = 0; i < Step.Args.size(); ++i)
        bytes += (i ? "\t" : "") + Step.Args[i];
    WriteAll(Folder() + "/entries.ini", bytes);
    Store.Load();
    Model.Lines = ModelLines(bytes);
}

void SaveAndCompare(TParameter& Store, TModel& Model, const TStep& /*Step*/) {
    Store.Save();
    FUZZ_CHECK(ReadAll(Folder() + "/entries.ini") == Model.Text(),
               "the saved file is not the lines with CR LF");
}

void LoadWithoutFile(TParameter& Store, TModel& Model, const TStep& /*Step*/) {
    unlink((Folder() + "/entries.ini").c_str());
    Store.Load(); // no file: the lines stay
}

void AddMany(TParameter& Store, TModel& Model, const TStep& Step) {
    if (HasBreak(Step.First))
        return;
    long long n = std::clamp<long long>(Number(Step.Second), 0, 1000);
    for (long long i = 0; i < n; ++i) {
        std::string line = Step.First + std::to_string(i) + "=" + std::to_string(i);
        Store.Add(line);
        Model.Lines.push_back(line);
    }
}

void RewriteValues(TParameter& Store, TModel& Model, const TStep& Step) {
    std::string value = Step.Second.empty() ? std::string("v") : Step.Second;
    if (HasBreak(Step.First) || HasBreak(value) || Misread(Step.First))
        return;
    // Long values of up to 100 KB also pass the arena's 64 KB blocks.
    long long kilobytes =
        std::clamp<long long>(Number(Step.Args.size() > 3 ? Step.Args[3] : ""), 1, 100);
    std::size_t length = 1000 * static_cast<std::size_t>(kilobytes);
    std::string longer = value;
    while (longer.size() < length)
        longer += value;
    long long times =
        std::clamp<long long>(Number(Step.Args.size() > 2 ? Step.Args[2] : ""), 0, 300);
    for (long long i = 0; i < times; ++i) {
        const std::string& v = i % 2 ? longer : value;
        Store.WriteText(Step.First, v);
        Model.Store(Step.First, v);
    }
    CheckRead(Store, Model, Step.First, Step.Op);
}

void RandomEdits(TParameter& Store, TModel& Model, const TStep& Step) {
    // Few names in both cases and with a trail byte that looks like a letter, so that lines
    // share names and the first line of a name keeps moving.
    static const std::string names[] = {"a", "A", "b", "\x83\x41", "\x83\x61", "key", "KEY", ""};
    std::minstd_rand random(static_cast<std::uint32_t>(Number(Step.First)));
    long long n = std::clamp<long long>(Number(Step.Second), 0, 2000);
    for (long long i = 0; i < n; ++i) {
        std::size_t size = Model.Lines.size();
        const std::string& name = names[random() % std::size(names)];
        if (random() % 3 != 0 || size == 0) {
            std::size_t at = random() % (size + 1);
            // Values tell the lines apart; now and then a line without an entry.
            std::string line = random() % 8 ? name + "=" + std::to_string(i) : name;
            Store.Insert(static_cast<int>(at), line);
            Model.Lines.insert(Model.Lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        } else {
            std::size_t at = random() % size;
            Store.Delete(static_cast<int>(at));
            Model.Lines.erase(Model.Lines.begin() + static_cast<std::ptrdiff_t>(at));
        }
        CheckRead(Store, Model, names[random() % std::size(names)], Step.Op);
    }
}

void DeleteAllOfName(TParameter& Store, TModel& Model, const TStep& Step) {
    int gone = 0;
    for (std::size_t i = 0; i < Model.Lines.size();) {
        bool entry = false;
        std::string_view name = NameOf(Model.Lines[i], entry);
        if (entry && SameName(name, Step.First)) {
            Model.Lines.erase(Model.Lines.begin() + static_cast<std::ptrdiff_t>(i));
            ++gone;
        } else {
            ++i;
        }
    }
    FUZZ_CHECK(Store.DeleteEntry(Step.First) == gone, "DeleteEntry removed another count");
    CheckRead(Store, Model, Step.First, Step.Op);
    for (std::size_t i = 0; i < Model.Lines.size(); i += Model.Lines.size() / 16 + 1) {
        bool entry = false;
        CheckRead(Store, Model, std::string(NameOf(Model.Lines[i], entry)), Step.Op);
    }
}

// The operations by their codes, as the script at the top lists them.
using TOperation = void (*)(TParameter& Store, TModel& Model, const TStep& Step);
struct TOperationCode {
    char Code;
    TOperation Do;
};
constexpr TOperationCode Operations[] = {
    {'A', AddOrInsert},      {'I', AddOrInsert},   {'D', DeleteLine},     {'C', ClearLines},
    {'W', WriteEntry},       {'N', WriteEntry},    {'F', WriteEntry},     {'R', ReadEntry},
    {'Q', ReadIntegerEntry}, {'L', LoadBytes},     {'S', SaveAndCompare}, {'M', LoadWithoutFile},
    {'B', AddMany},          {'G', RewriteValues}, {'E', RandomEdits},    {'X', DeleteAllOfName},
};

void Run(TParameter& Store, TModel& Model, std::string_view Op, std::string_view Script) {
    std::vector<std::string> args = Arguments(Op.substr(1));
    TStep step{Op,
               Op[0],
               args,
               args[0],
               args.size() > 1 ? args[1] : std::string(),
               static_cast<long long>(Model.Lines.size())};
    const auto* found = std::find_if(std::begin(Operations), std::end(Operations),
                                     [&](const TOperationCode& O) { return O.Code == step.Code; });
    if (found != std::end(Operations))
        found->Do(Store, Model, step);
    else // any other line probes a name
        CheckRead(Store, Model, Unescape(Op), Op);
    // Line by line after every step while the list is small; big lists once at the end.
    if (Model.Lines.size() <= 64)
        CheckSame(Store, Model, Script);
    else
        FUZZ_CHECK(Store.GetCount() == static_cast<int>(Model.Lines.size()), "wrong count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::string_view script(reinterpret_cast<const char*>(Data), Size);
    TParameter store(nullptr);
    store.SetDir(Folder());
    store.SetFileName("entries.ini");
    TModel model;

    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view op = script.substr(start, end - start);
        if (!op.empty())
            Run(store, model, op, script);
        start = end + 1;
    }
    CheckSame(store, model, script);
    // Each line's name, in either case, finds what the model finds; about a hundred lines
    // spread over a big list, since the model's look-up is a scan.
    std::size_t step = model.Lines.size() / 100 + 1;
    for (std::size_t i = 0; i < model.Lines.size(); i += step) {
        const std::string& line = model.Lines[i];
        bool entry = false;
        std::string name(NameOf(line, entry));
        CheckRead(store, model, name, line);
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        CheckRead(store, model, name, line);
    }
    return 0;
}
