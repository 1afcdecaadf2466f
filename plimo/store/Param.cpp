// TParameter: the settings store over a TStringList, its path rules and its typed values.
#include "plimo/store/Param.h"

#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/Published.h"
#include "plimo/platform/core/internal/FileSnapshot.h"
#include "plimo/platform/core/internal/PathParts.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <thread>

namespace plimo {

namespace {

const AnsiString& SFBusyError() {
    return SJIS("ファイル %s は他のプログラムが変更し続けているため保存できません");
}

// Stands for an empty text, since "Name=" with nothing after it reads as a missing entry.
constexpr std::string_view EmptyValueMarker = "\x1A";

TFontStyles StylesIn(std::string_view Text) {
    TFontStyles styles;
    for (TFontStyle style : AllFontStyles)
        if (Text.find(FontStyleName(style)) != std::string_view::npos)
            styles.Include(style);
    return styles;
}

// The text of Name's entry, the empty-value marker read as empty; none without an entry, since
// "Name=" with nothing after it counts as missing.
std::optional<std::string_view> StoredText(const TStringList& List, std::string_view Name) {
    std::string_view raw = List.Values(Name);
    if (raw.empty())
        return std::nullopt;
    return raw == EmptyValueMarker ? std::string_view() : raw;
}

// A CR or LF would split the line when it is read back, a NUL would end the file there.
bool BreaksLine(std::string_view S) noexcept {
    // Eight bytes at a time: only a word holding a byte below 0x0E needs a closer look.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::size_t i = 0;
    for (; i + 8 <= S.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, S.data() + i, 8);
        if (((w - ones * 0x0E) & ~w & (ones * 0x80)) != 0)
            break;
    }
    for (char c : S.substr(i))
        if (static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0'))
            return true;
    return false;
}

// Where an error's entry lies, for what(): " in FILE", or " in the store" before it has a file.
std::string InFile(const AnsiString& FullName) {
    return FullName.empty() ? std::string(" in the store") : " in " + AnsiToUtf8Shown(FullName);
}

// EValueName for a read of Name that found no value, what() telling an entry that is missing
// from one that is there with nothing after its "=".
EValueName NoValue(const TStringList& List, std::string_view Name, const AnsiString& FullName) {
    const std::string name = "'" + AnsiToUtf8Shown(Name) + "'";
    std::string what = List.IndexOfName(Name) >= 0
                           ? "The entry " + name + InFile(FullName) +
                                 " is empty: nothing follows its \"=\", which reads as no value."
                           : "There is no entry " + name + InFile(FullName) + ".";
    return EValueName(Format("Name '%s' is not found in parameters.", {Name}), TWhat{what});
}

// Text as an integer; EConvertError naming the entry and the file when it is none.
std::int32_t IntegerOf(std::string_view Name, std::string_view Text, const AnsiString& FullName) {
    std::int32_t value = 0;
    if (TryStrToInt(Text, value))
        return value;
    try {
        return StrToInt(Text);
    } catch (const EConvertError& e) {
        const std::string holds =
            Text.empty() ? std::string("an empty text") : "'" + AnsiToUtf8Shown(Text) + "'";
        throw EConvertError(e.Message(),
                            TWhat{"The entry '" + AnsiToUtf8Shown(Name) + "'" + InFile(FullName) +
                                  " holds " + holds + ", which is not an integer."});
    }
}

void CheckLine(std::string_view S) {
    if (BreaksLine(S))
        throw EInvalidValue("A line holding CR, LF or NUL cannot be stored.");
}

} // namespace

struct TParameter::TImpl {
    TStringList List;
    AnsiString Dir;
    AnsiString FileName;
    AnsiString ExeName;
    TFileSnapshot Snapshot;    // of the file as the last Load or SaveIfUnchanged left it
    bool FromGoneFile = false; // the lines came from a file that a later Load found gone
};

const TClassInfo& TParameter::StaticClassInfo() {
    static const TClassInfo info(
        "TParameter", &TComponent::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TParameter(Owner); },
        {
            published::Prop<&TParameter::SetDir>("Dir", published::String),
            published::Prop<&TParameter::SetFileName>("FileName", published::String),
            published::Prop<&TParameter::SetExeName>("ExeName", published::String),
        });
    return info;
}

void RegisterParamClasses() {
    RegisterClass(TParameter::StaticClassInfo());
}

TParameter::TParameter(TComponent* AOwner) : TComponent(AOwner), FImpl(new TImpl) {}

TParameter::~TParameter() {
    delete FImpl;
}

AnsiString TParameter::GetDir() const {
    return FImpl->Dir;
}

AnsiString TParameter::GetFileName() const {
    return FImpl->FileName;
}

AnsiString TParameter::GetExeName() const {
    return FImpl->ExeName;
}

void TParameter::SetDir(const AnsiString& Value) {
    if (Value.empty() && !FImpl->ExeName.empty())
        FImpl->Dir = DefaultFolder(FImpl->ExeName);
    else
        FImpl->Dir = Value;
}

void TParameter::SetFileName(const AnsiString& Value) {
    if (Value.empty() && !FImpl->ExeName.empty())
        FImpl->FileName = DefaultFileName(FImpl->ExeName);
    else
        FImpl->FileName = Value;
}

AnsiString TParameter::GetFullName() const {
    return JoinPath(FImpl->Dir, FImpl->FileName);
}

void TParameter::SetExeName(const AnsiString& Value) {
    FImpl->ExeName = Value;
    if (FImpl->ExeName.empty())
        return;
    if (FImpl->Dir.empty())
        FImpl->Dir = DefaultFolder(FImpl->ExeName);
    if (FImpl->FileName.empty())
        FImpl->FileName = DefaultFileName(FImpl->ExeName);
}

int TParameter::GetCount() const {
    return FImpl->List.Count();
}

int TParameter::Add(const AnsiString& S) {
    CheckLine(S);
    return FImpl->List.Add(S);
}

void TParameter::Open() {
    if (!Application)
        return;
    SetExeName(Application->ExeName());
    Load();
}

void TParameter::Clear() {
    FImpl->List.Clear();
}

void TParameter::Insert(int Index, const AnsiString& S) {
    CheckLine(S);
    FImpl->List.Insert(Index, S);
}

void TParameter::Delete(int Index) {
    FImpl->List.Delete(Index);
}

void TParameter::Load() {
    AnsiString fullName = GetFullName();
    if (fullName.empty())
        return;
    // A file that is gone leaves the lines as they are, still those of the file last read: the
    // file differs from them until a Load reads one again or a save writes them.
    const bool hadFile = FImpl->Snapshot.Stamp.Exists;
    if (FImpl->List.LoadFromFile(fullName, FImpl->Snapshot))
        FImpl->FromGoneFile = false;
    else if (hadFile)
        FImpl->FromGoneFile = true;
}

bool TParameter::FileChanged() const {
    AnsiString fullName = GetFullName();
    return !fullName.empty() &&
           (FImpl->FromGoneFile || !internal::PathStillAsSeen(fullName, FImpl->Snapshot));
}

bool TParameter::SaveIfUnchanged() {
    AnsiString fullName = GetFullName();
    if (fullName.empty())
        return true;
    if (!FImpl->List.SaveToFileIf(fullName, FImpl->Snapshot))
        return false;
    FImpl->FromGoneFile = false;
    return true;
}

// How long SaveMerged keeps trying, and how far a pause grows: up to 64 times what a try takes.
constexpr std::chrono::seconds MergeFor{10};
constexpr int MaxPauseDoublings = 6;

void TParameter::SaveMerged(const std::function<void(TParameter&)>& WriteValues) {
    using Clock = std::chrono::steady_clock;
    // Programs that start together must not draw the same pauses.
    thread_local std::minstd_rand random(static_cast<std::uint_fast32_t>(
        static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) ^
        static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())) ^
        reinterpret_cast<std::uintptr_t>(&random)));
    const Clock::time_point start = Clock::now();
    for (int tries = 1;; ++tries) {
        const Clock::time_point began = Clock::now();
        // A file that others keep rewriting while it is read is a miss like a save of theirs:
        // the lines stay, they get the values, and the next try reads again.
        bool read = true;
        if (FileChanged()) {
            try {
                Load();
            } catch (const EFOpenError& e) {
                if (e.ErrorCode() != FileBusyErrorCode())
                    throw;
                read = false;
            }
        }
        WriteValues(*this);
        if (read && SaveIfUnchanged())
            return;
        const Clock::time_point now = Clock::now();
        if (tries > 1 && now - start >= MergeFor)
            throw EFBusyError(Format(SFBusyError(), {std::string_view(GetFullName())}),
                              GetFullName(), 0,
                              TWhat{"Cannot save the file " + AnsiToUtf8Shown(GetFullName()) +
                                    ": other programs kept changing it for as long as the save "
                                    "tried."});
        // Another save landed within this try: the next is safe from it only once the others
        // have had their turns, so the pause grows with the misses, in units of a try.
        const auto slot = std::max<Clock::duration>(now - began, std::chrono::microseconds(200));
        const auto cap = slot * (1 << std::min(tries, MaxPauseDoublings));
        std::uniform_int_distribution<Clock::rep> pause(0, cap.count());
        // Not past the time it tries for: where a try takes long (a file held open on Windows,
        // a folder kept locked), a pause in units of a try would carry the close far beyond it.
        std::this_thread::sleep_for(
            std::min(Clock::duration(pause(random)), start + MergeFor - now));
    }
}

void TParameter::Save() {
    AnsiString fullName = GetFullName();
    if (!fullName.empty())
        FImpl->List.SaveToFile(fullName);
}

AnsiString TParameter::ReadText(std::string_view Name) const {
    AnsiString value;
    if (!TryReadText(Name, value))
        throw NoValue(FImpl->List, Name, GetFullName());
    return value;
}

bool TParameter::TryReadText(std::string_view Name, AnsiString& Value) const {
    std::optional<std::string_view> stored = StoredText(FImpl->List, Name);
    if (!stored)
        return false;
    Value.assign(*stored);
    return true;
}

AnsiString TParameter::ReadText(std::string_view Name, std::string_view Default) const {
    std::optional<std::string_view> stored = StoredText(FImpl->List, Name);
    return AnsiString(stored ? *stored : Default);
}

std::int32_t TParameter::ReadInteger(std::string_view Name) const {
    return IntegerOf(Name, ReadText(Name), GetFullName());
}

std::int32_t TParameter::ReadInteger(std::string_view Name, std::int32_t Default) const {
    std::optional<std::string_view> stored = StoredText(FImpl->List, Name);
    return stored ? IntegerOf(Name, *stored, GetFullName()) : Default;
}

TFontStyles TParameter::ReadFontStyles(std::string_view Name) const {
    return StylesIn(ReadText(Name));
}

TFontStyles TParameter::ReadFontStyles(std::string_view Name, TFontStyles Default) const {
    std::optional<std::string_view> stored = StoredText(FImpl->List, Name);
    return stored ? StylesIn(*stored) : Default;
}

void TParameter::WriteText(std::string_view Name, std::string_view Value) {
    if (BreaksLine(Name) || BreaksLine(Value))
        throw EInvalidValue(Format("Name '%s' cannot be stored: its name or value holds CR, LF "
                                   "or NUL.",
                                   {Name}));
    // The file would read such a line back under another name: a name ends at the first "="
    // that is not a trail byte.
    const char* why = nullptr;
    switch (TStringList::MisreadName(Name)) {
    case TStringList::TMisread::HoldsEquals:
        why = "it holds \"=\", which ends a name in the file";
        break;
    case TStringList::TMisread::TakesEquals:
        why = "its last byte would take the \"=\" after it as its trail byte";
        break;
    case TStringList::TMisread::No:
        break;
    }
    if (why)
        throw EInvalidValue(Format("Name '%s' cannot be stored: %s.", {Name, why}));
    FImpl->List.SetValue(Name, Value.empty() ? EmptyValueMarker : Value);
}

void TParameter::WriteInteger(std::string_view Name, std::int32_t Value) {
    WriteText(Name, IntToStr(Value));
}

void TParameter::WriteFontStyles(std::string_view Name, TFontStyles Value) {
    AnsiString text = "[";
    for (TFontStyle style : AllFontStyles) {
        if (!Value.Contains(style))
            continue;
        if (text.size() > 1)
            text += ',';
        text += FontStyleName(style);
    }
    text += ']';
    WriteText(Name, text);
}

std::string_view TParameter::Strings(int Index) const {
    return FImpl->List.Strings(Index);
}

// Entries by name and binding to a path ------------------------------------------------------

std::vector<AnsiString> TParameter::Names() const {
    return FImpl->List.EntryNames();
}

bool TParameter::HasEntry(std::string_view Name) const {
    return FImpl->List.IndexOfName(Name) >= 0;
}

int TParameter::DeleteEntry(std::string_view Name) {
    return FImpl->List.DeleteName(Name);
}

void TParameter::SetFullName(std::string_view Path) {
    std::string_view file = FilePart(Path, HostPaths());
    if (file.empty())
        throw EInvalidValue(Format("The path '%s' names no file.", {Path}));
    AnsiString dir = DefaultFolder(Path); // empty when Path has no folder: the current one
    FImpl->FileName = file;
    FImpl->Dir = dir.empty() ? AnsiString(".") : std::move(dir);
}

} // namespace plimo
