// What TSaveFile does the same on every platform: the frame of Open and TryCommit, its
// failures, and the rules of temporary names. The platform's half (SaveFileLinux.cpp,
// SaveFileWindows.cpp) finds and checks the file, makes the new one and puts it in place.
#include "plimo/platform/core/internal/SaveFile.h"

#include "plimo/platform/core/internal/Native.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace plimo {

namespace {

constexpr std::string_view Marker = ".plimo-save-";

bool IsLetterOrDigit(native::TNameChar C) noexcept {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

} // namespace

native::TName native::TemporaryPrefix(TNameView Name) {
    TName prefix(1, '.');
    prefix.append(Name.substr(0, MaxName - 1 - Marker.size() - SuffixLength));
    for (char c : Marker)
        prefix += static_cast<TNameChar>(c);
    return prefix;
}

bool native::IsTemporaryName(TNameView Name, TNameView Prefix) noexcept {
    if (Name.size() != Prefix.size() + SuffixLength ||
        !SameName(Name.substr(0, Prefix.size()), Prefix))
        return false;
    for (TNameChar c : Name.substr(Prefix.size()))
        if (!IsLetterOrDigit(c))
            return false;
    return true;
}

native::TName native::TemporaryName(TNameView Name) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[SuffixLength] = {};
    if (!NameRandomBytes(random, sizeof random)) {
        // Names need only differ, not be secret: the exclusive create settles any clash. Saves
        // on several threads may all land here.
        static std::atomic<std::uint64_t> counter{0};
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::system_clock::now().time_since_epoch().count()) ^
                          (ProcessId() << 32) ^ ++counter;
        for (unsigned char& c : random) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            c = static_cast<unsigned char>(x >> 56);
        }
    }
    TName name = TemporaryPrefix(Name);
    for (unsigned char c : random)
        name += static_cast<TNameChar>(letters[c % (sizeof letters - 1)]);
    return name;
}

native::TStalePicker::TStalePicker(TNameView Name) : FPrefix(TemporaryPrefix(Name)) {
    if (!NameRandomBytes(reinterpret_cast<unsigned char*>(&FRandom), sizeof FRandom))
        FRandom = static_cast<std::uint64_t>(
                      std::chrono::steady_clock::now().time_since_epoch().count()) ^
                  reinterpret_cast<std::uintptr_t>(this);
    FRandom |= 1; // xorshift never leaves 0
}

void native::TStalePicker::Offer(TNameView Found) {
    if (!IsTemporaryName(Found, FPrefix))
        return;
    ++FSeen;
    if (FPicked.size() < StalePerSave) {
        FPicked.emplace_back(Found);
        return;
    }
    // Reservoir sampling: the n-th name takes a place with the chance StalePerSave / n.
    FRandom ^= FRandom << 13;
    FRandom ^= FRandom >> 7;
    FRandom ^= FRandom << 17;
    if (std::size_t at = static_cast<std::size_t>(FRandom % FSeen); at < StalePerSave)
        FPicked[at] = Found;
}

void TSaveFile::CreateFailed(int Error) {
    FError = Error ? Error : native::UnknownError();
    Discard();
    throw EFCreateError(Format(SFCreateError(), {std::string_view(FFileName)}), FFileName, FError);
}

void TSaveFile::WriteFailed(int Error) {
    FError = Error ? Error : native::UnknownError();
    Discard();
    throw EWriteError(SWriteError(), FFileName, FError);
}

void TSaveFile::Restart() noexcept {
    Discard();
    FError = 0;
    FStale = false;
    FPlaced = {};
    FDigest = {};
}

void TSaveFile::Open() {
    Restart();
    FindTarget();
    if (FExpected && !TargetAsExpected()) {
        FStale = true; // nothing to write: the caller reads the file again first
        Discard();
        return;
    }
    PrepareNewFile();
    FBuffer = std::make_unique_for_overwrite<char[]>(PieceSize);
    FRoom = PieceSize;
}

void TSaveFile::Commit() {
    if (!TryCommit())
        CreateFailed(native::SwappedError());
}

bool TSaveFile::TryCommit() {
    if (FStale) {
        Discard();
        return false;
    }
    if (!FState)
        WriteFailed(FError ? FError : native::NotOpenError());
    Flush();
    if (FError)
        WriteFailed(FError);
    const bool placed = PlaceNewFile();
    // Placed, the new file keeps its name; else it goes, and the name holds what it held.
    Discard();
    return placed;
}

} // namespace plimo
