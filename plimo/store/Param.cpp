// TParameter: the settings store over a TStringList, its path rules and its typed values.
#include "plimo/store/Param.h"

#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/Published.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace plimo {

namespace {

// Stands for an empty text, since "Name=" with nothing after it reads as a missing entry.
constexpr std::string_view EmptyValueMarker = "\x1A";

constexpr std::array<std::pair<TFontStyle, std::string_view>, 4> StyleNames{{
    {TFontStyle::fsBold, "fsBold"},
    {TFontStyle::fsItalic, "fsItalic"},
    {TFontStyle::fsUnderline, "fsUnderline"},
    {TFontStyle::fsStrikeOut, "fsStrikeOut"},
}};

TFontStyles StylesIn(std::string_view Text) {
    TFontStyles styles;
    for (const auto& [style, name] : StyleNames)
        if (Text.find(name) != std::string_view::npos)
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
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    std::size_t i = 0;
    for (; i + 8 <= S.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, S.data() + i, 8);
        if (((w - Ones * 0x0E) & ~w & (Ones * 0x80)) != 0)
            break;
    }
    for (char c : S.substr(i))
        if (static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0'))
            return true;
    return false;
}

void CheckLine(std::string_view S) {
    if (BreaksLine(S))
        throw EInvalidValue("A line holding CR, LF or NUL cannot be stored.");
}

} // namespace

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

TParameter::TParameter(TComponent* AOwner)
    : TComponent(AOwner), FList(std::make_unique<TStringList>()) {}

TParameter::~TParameter() = default;

void TParameter::SetDir(const AnsiString& Value) {
    if (Value.empty() && !FExeName.empty())
        FDir = DefaultFolder(FExeName);
    else
        FDir = Value;
}

void TParameter::SetFileName(const AnsiString& Value) {
    if (Value.empty() && !FExeName.empty())
        FFileName = DefaultFileName(FExeName);
    else
        FFileName = Value;
}

AnsiString TParameter::GetFullName() const {
    return JoinPath(FDir, FFileName);
}

void TParameter::SetExeName(const AnsiString& Value) {
    FExeName = Value;
    if (FExeName.empty())
        return;
    if (FDir.empty())
        FDir = DefaultFolder(FExeName);
    if (FFileName.empty())
        FFileName = DefaultFileName(FExeName);
}

int TParameter::GetCount() const {
    return FList->Count();
}

int TParameter::Add(const AnsiString& S) {
    CheckLine(S);
    return FList->Add(S);
}

void TParameter::Open() {
    if (!Application)
        return;
    SetExeName(Application->ExeName());
    Load();
}

void TParameter::Clear() {
    FList->Clear();
}

void TParameter::Insert(int Index, const AnsiString& S) {
    CheckLine(S);
    FList->Insert(Index, S);
}

void TParameter::Delete(int Index) {
    FList->Delete(Index);
}

void TParameter::Load() {
    AnsiString fullName = GetFullName();
    if (fullName.empty())
        return;
    FList->LoadFromFile(fullName, FSnapshot);
}

bool TParameter::FileChanged() const {
    AnsiString fullName = GetFullName();
    return !fullName.empty() && !PathStillAsSeen(ToNativePath(fullName), FSnapshot);
}

bool TParameter::SaveIfUnchanged() {
    AnsiString fullName = GetFullName();
    return fullName.empty() || FList->SaveToFileIf(fullName, FSnapshot);
}

void TParameter::Save() {
    AnsiString fullName = GetFullName();
    if (!fullName.empty())
        FList->SaveToFile(fullName);
}

AnsiString TParameter::ReadText(const AnsiString& Name) const {
    AnsiString value;
    if (!TryReadText(Name, value))
        throw EValueName(Format("Name '%s' is not found in parameters.", {std::string_view(Name)}));
    return value;
}

bool TParameter::TryReadText(std::string_view Name, AnsiString& Value) const {
    std::optional<std::string_view> stored = StoredText(*FList, Name);
    if (!stored)
        return false;
    Value.assign(*stored);
    return true;
}

AnsiString TParameter::ReadText(const AnsiString& Name, const AnsiString& Default) const {
    std::optional<std::string_view> stored = StoredText(*FList, Name);
    return stored ? AnsiString(*stored) : Default;
}

std::int32_t TParameter::ReadInteger(const AnsiString& Name) const {
    return StrToInt(ReadText(Name));
}

std::int32_t TParameter::ReadInteger(const AnsiString& Name, std::int32_t Default) const {
    std::optional<std::string_view> stored = StoredText(*FList, Name);
    return stored ? StrToInt(*stored) : Default;
}

TFontStyles TParameter::ReadFontStyles(const AnsiString& Name) const {
    return StylesIn(ReadText(Name));
}

TFontStyles TParameter::ReadFontStyles(const AnsiString& Name, TFontStyles Default) const {
    std::optional<std::string_view> stored = StoredText(*FList, Name);
    return stored ? StylesIn(*stored) : Default;
}

void TParameter::WriteText(const AnsiString& Name, const AnsiString& Value) {
    if (BreaksLine(Name) || BreaksLine(Value))
        throw EInvalidValue(Format("Name '%s' cannot be stored: its name or value holds CR, LF "
                                   "or NUL.",
                                   {std::string_view(Name)}));
    FList->SetValue(Name, Value.empty() ? EmptyValueMarker : std::string_view(Value));
}

void TParameter::WriteInteger(const AnsiString& Name, std::int32_t Value) {
    WriteText(Name, IntToStr(Value));
}

void TParameter::WriteFontStyles(const AnsiString& Name, TFontStyles Value) {
    AnsiString text = "[";
    for (const auto& [style, name] : StyleNames) {
        if (!Value.Contains(style))
            continue;
        if (text.size() > 1)
            text += ',';
        text += name;
    }
    text += ']';
    WriteText(Name, text);
}

std::string_view TParameter::Strings(int Index) const {
    return FList->Strings(Index);
}

} // namespace plimo
