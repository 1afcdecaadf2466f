// TSaveFile's half on Linux, over POSIX calls, not Qt: Qt 6.4's QSaveFile can report success
// after a failed flush. Finding the file and the exchange that puts the new file in its place,
// with the checks on either side of it. Every step works on the folder's descriptor, so a name
// swapped meanwhile is never followed.
#include "plimo/platform/core/internal/SaveFile.h"

#include "plimo/platform/core/internal/Native.h"
#include "plimo/platform/core/internal/OpenSaveLinux.h"
#include "plimo/platform/core/internal/PathWalk.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plimo {

using save::TOpenSave;

namespace {

// What a step answers besides 0 and an errno value: the name no longer holds what Open checked
// (as a step of the exchange), or look at the name again (as a step of finding the file).
constexpr int NotAsChecked = -1;
constexpr int LookAgain = -1;

// Opens the file that the walk found, as the saver may write it, and checks that it is still
// the file found. 0, LookAgain (another program's save renamed its file over the name meanwhile,
// and LastTry is false), or an errno value.
int OpenFound(TOpenSave& S, bool LastTry) {
    // A rename would replace a special file, or a read-only file in a writable folder: refuse
    // first, for root too, whose opening ignores the mode. A folder says so.
    if (!S_ISREG(S.Old.st_mode))
        return S_ISDIR(S.Old.st_mode) ? EISDIR : EINVAL;
    if ((S.Old.st_mode & 0222) == 0)
        return EACCES;
    int old = Retried([&] {
        return ::openat(S.Folder.Get(), S.Name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    int error = errno;
    S.OldFile.Reset(old);
    if (old < 0)
        return (error == ENOENT || error == ELOOP) && !LastTry ? LookAgain : error;
    struct stat opened {};
    if (Retried([&] { return ::fstat(S.OldFile.Get(), &opened); }) != 0)
        return errno;
    if (SameFile(opened, S.Old)) {
        S.Old = opened;
        return 0;
    }
    return LastTry ? EAGAIN : LookAgain;
}

// Without this a crash soon after can leave an empty file under the name. A folder that may be
// written but not read cannot be opened to be flushed: its whole file system is, instead. 0 or
// an errno value. EINVAL and EOPNOTSUPP are a file system's word that it cannot flush folders at
// all; any other failure (EIO, or EROFS from one that turned read-only after a fault) leaves the
// change not on disk, and a reboot could undo it.
int FlushFolder(const TOpenSave& S) noexcept {
    int done = S.Listing.Get() >= 0 ? Retried([&] { return ::fsync(S.Listing.Get()); })
                                    : Retried([&] { return ::syncfs(S.File.Get()); });
    return done == 0 || errno == EINVAL || errno == EOPNOTSUPP ? 0 : errno;
}

// Exchanges the new file's temporary name and the name. 0, or -1 with errno.
int ExchangeNames(const TOpenSave& S) noexcept {
    const int folder = S.Folder.Get();
    return Retried([&] {
        return ::renameat2(folder, S.Named.c_str(), folder, S.Name.c_str(), RENAME_EXCHANGE);
    });
}

// Whether an exchange failed because the file system (NFS, some FUSE ones) or the kernel has no
// exchange of two names: every other failure is a failure of the save.
bool CannotExchange(int Error) noexcept {
    return Error == EINVAL || Error == ENOSYS || Error == EOPNOTSUPP;
}

// The old file's descriptor that its bytes can be read through, or its stamp taken.
int OldDescriptor(const TOpenSave& S) noexcept {
    return S.OldRead.Get() >= 0 ? S.OldRead.Get() : S.OldFile.Get();
}

// Whether what Open found is what Expected saw, by its stamp: the same file, unchanged, or still
// none. Opens the old file for reading where its bytes are to be compared at the last check.
bool FoundAsExpected(TOpenSave& S, const TFileSnapshot& Expected) {
    if (!Expected.Stamp.Exists || !S.Exists)
        return Expected.Stamp.Exists == S.Exists;
    if (Expected.Check != TFileSnapshot::TCheck::Stamp) {
        TFd read(Retried([&] {
            return ::openat(S.Folder.Get(), S.Name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }));
        struct stat info {};
        if (read.Get() < 0 || Retried([&] { return ::fstat(read.Get(), &info); }) != 0 ||
            !SameFile(info, S.Old))
            return false;
        S.OldRead = std::move(read);
    }
    return StillAsSeen(OldDescriptor(S), Expected, false, false);
}

// Just before the exchange: whether the name still holds the file that Open checked, as
// Expected saw it by its stamp, or still nothing.
bool NameAsExpected(const TOpenSave& S, const TFileSnapshot& Expected) {
    struct stat named {};
    if (StatAt(S.Folder.Get(), S.Name.c_str(), &named) != 0)
        return errno == ENOENT && !S.Exists;
    return S.Exists && SameFile(named, S.Old) &&
           StillAsSeen(OldDescriptor(S), Expected, false, false);
}

// What the exchange took from the name: the file that Open checked (as Expected saw it, when
// given: by its stamp, and with Bytes by its bytes too), that file changed since, another regular
// file (another program's save), or something that is no regular file at all (a folder, a FIFO,
// a link).
enum class TSwapped { Checked, Changed, OtherFile, NoFile };

TSwapped SwappedOut(const TOpenSave& S, const TFileSnapshot* Expected, bool Bytes) {
    struct stat out {};
    if (StatAt(S.Folder.Get(), S.Named.c_str(), &out) != 0)
        return TSwapped::OtherFile; // gone: someone else has been at work here
    if (!S_ISREG(out.st_mode))
        return TSwapped::NoFile;
    if (!S.Exists || !SameFile(out, S.Old))
        return TSwapped::OtherFile;
    if (Expected && !StillAsSeen(OldDescriptor(S), *Expected, true, Bytes))
        return TSwapped::Changed;
    return TSwapped::Checked;
}

// Whether another program has written into the new file since it was flushed, as it held the
// name.
bool WrittenSince(const TOpenSave& S, const TFileStamp& Written) noexcept {
    TFileStamp now;
    return native::StampOfHandle(S.File.Get(), now) && !now.SameWrite(Written);
}

// Gives the name back what the exchange took from it, and the new file its temporary name
// again. Should another save have taken the name meanwhile, its file keeps the name and the
// old file, which it replaced, goes.
void SwapBack(TOpenSave& S) {
    const int folder = S.Folder.Get();
    if (ExchangeNames(S) != 0) {
        S.Named.clear(); // whatever is under the temporary name now is not provably ours
        return;
    }
    if (save::OwnsName(S, S.Named))
        return;
    (void)ExchangeNames(S);
    struct stat left {};
    if (S.Exists && StatAt(folder, S.Named.c_str(), &left) == 0 && SameFile(left, S.Old))
        RemoveAt(folder, S.Named.c_str());
    S.Named.clear();
}

// Whatever the exchange took from the name goes back unless it is the file Open checked. But
// should another program meanwhile have saved into the new file in place, as it held the name,
// that save is the latest and what it read stays: the file swapped out then was either the old
// one, changed since by a program that had it open before, or another save made from the same
// lines, whose own values that latest save has replaced. Last: the check after which the
// exchange stands, which compares the bytes where the snapshot keeps them. 0, NotAsChecked, or
// EEXIST for what is no regular file.
int KeptExchange(TOpenSave& S, const TFileSnapshot* Expected, const TFileStamp& Written,
                 bool Last) {
    TSwapped out = SwappedOut(S, Expected, Last);
    if (out == TSwapped::Checked || (out != TSwapped::NoFile && WrittenSince(S, Written)))
        return 0;
    SwapBack(S);
    return out == TSwapped::NoFile ? EEXIST : NotAsChecked;
}

// How the new file took the name: linked as a new file, exchanged with the old one (which then
// has the temporary name until the folder is flushed), or renamed over it where the file system
// cannot exchange two names.
enum class TPlaced { Linked, Exchanged, Renamed };

// Exchanges the new file, under its temporary name, with what holds the name, or renames it
// over that where the file system cannot exchange. 0, NotAsChecked or an errno value.
int Exchange(TOpenSave& S, const TFileSnapshot* Expected, const TFileStamp& Written,
             TPlaced& Placed) {
    const int folder = S.Folder.Get();
    if (ExchangeNames(S) == 0) {
        Placed = TPlaced::Exchanged; // the temporary name now holds the old file
        // At once, so that the new file holds the name for as short a time as can be before it
        // goes back: another program may read it meanwhile and save over it. By the stamp: the
        // bytes are compared after the folder's flush.
        return KeptExchange(S, Expected, Written, false);
    }
    const int error = errno;
    if (Expected && S.Exists && error == ENOENT) // the file went meanwhile
        return NotAsChecked;
    if (error != ENOENT && !CannotExchange(error))
        return error;
    // Nothing is looked at after a rename: this is the last check.
    if (Expected && S.Exists && !StillAsSeen(OldDescriptor(S), *Expected, false))
        return NotAsChecked;
    if (Retried([&] { return ::renameat(folder, S.Named.c_str(), folder, S.Name.c_str()); }) != 0)
        return errno;
    Placed = TPlaced::Renamed;
    S.Named.clear();
    return 0;
}

// A new file takes its name at once; otherwise it gets a temporary name and is exchanged with
// the old file, which keeps the old one at hand until the folder is flushed. 0, NotAsChecked or
// an errno value.
int TakeName(TOpenSave& S, const TFileSnapshot* Expected, const TFileStamp& Written,
             TPlaced& Placed) {
    if (S.Named.empty() && !S.Exists) {
        if (save::LinkAs(S, S.Name)) {
            Placed = TPlaced::Linked;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
        if (Expected) // another program made the file meanwhile
            return NotAsChecked;
    }
    if (int error = save::NameTemporarily(S))
        return error;
    return Exchange(S, Expected, Written, Placed);
}

// After the folder's flush failed: the old file goes back under the name, or, where there was
// none, the new name goes. Should the exchange back fail, the old file is renamed over the new
// one; should that fail as well (a file system turned read-only refuses every change), the new
// file keeps the name and the old one stays beside it under its temporary name.
void PutBack(TOpenSave& S, TPlaced Placed) {
    const int folder = S.Folder.Get();
    if (Placed == TPlaced::Exchanged) {
        if (ExchangeNames(S) == 0)
            return; // the new file has the temporary name again, and goes with it
        if (save::OwnsName(S, S.Name) &&
            Retried([&] { return ::renameat(folder, S.Named.c_str(), folder, S.Name.c_str()); }) ==
                0) {
            S.Named.clear(); // the new file went with the name it held
            return;
        }
        S.Named.clear(); // what is under the temporary name is not the new file
    } else if (!S.Exists && save::OwnsName(S, S.Name)) {
        RemoveAt(folder, S.Name.c_str()); // there was no file: there is none again
    }
}

// How long a save waits for the folder's turn: each turn is an exchange or two and a flush of
// the folder, so even fifteen programs closing at once on a slow disk take less. Anyone who may
// read the folder can lock it; a save waits this long for them, then goes on without its turn,
// as saves did before they took turns, so that a lock held on purpose cannot keep it from the
// disk.
constexpr auto TurnWait = std::chrono::seconds(3);

} // namespace

save::TFolderTurn::TFolderTurn(const TOpenSave& S, bool Wait) {
    // A lock of its own, apart from any other descriptor of the folder, ends when it closes.
    TFd folder(
        Retried([&] { return ::openat(S.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    const auto until = std::chrono::steady_clock::now() + TurnWait;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (!folder.Valid() ||
            Retried([&] { return ::flock(folder.Get(), LOCK_EX | LOCK_NB); }) == 0) {
            FFolder = std::move(folder);
            FHad = true;
            return;
        }
        if (errno != EWOULDBLOCK) {
            FHad = true; // no locks here: as before there were any
            return;
        }
        if (!Wait || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

int native::NotOpenError() noexcept {
    return EBADF;
}

int native::UnknownError() noexcept {
    return EIO;
}

int native::SwappedError() noexcept {
    return EAGAIN;
}

// The class knows the state by this name alone, and is made and ended where it is whole.
struct TSaveFile::TState : TOpenSave {};

TSaveFile::TSaveFile(AnsiString FileName) : FFileName(std::move(FileName)) {}

TSaveFile::~TSaveFile() {
    Discard();
}

void TSaveFile::Discard() noexcept {
    if (FState && !FState->Named.empty() && save::OwnsName(*FState, FState->Named))
        RemoveAt(FState->Folder.Get(), FState->Named.c_str());
    FState.reset();
    FBuffer.reset();
    FRoom = 0;
}

void TSaveFile::FindTarget() {
    std::string path;
    try {
        path = ToNativePath(FFileName);
    } catch (const EConvertError&) {
        CreateFailed(native::BadNameError());
    }
    FState = std::make_unique<TState>();
    TOpenSave& s = *FState;
    // A save of another program may rename its file over the name between looking and opening;
    // then look again, so that every check applies to the file that is there now.
    for (int attempt = 0;; ++attempt) {
        TWalkEnd end;
        if (!WalkTo(path, end))
            CreateFailed(errno);
        s.Folder = std::move(end.Folder);
        s.Name = std::move(end.Name);
        s.Exists = end.Exists;
        s.Old = end.Info;
        const int error = s.Exists ? OpenFound(s, attempt >= 3) : 0;
        if (error == 0)
            return;
        if (error == EAGAIN && FExpected) {
            FStale = true; // other saves keep taking the name: this one is not over what was read
            return;
        }
        if (error != LookAgain)
            CreateFailed(error);
    }
}

bool TSaveFile::TargetAsExpected() {
    return !FStale && FoundAsExpected(*FState, *FExpected);
}

void TSaveFile::PrepareNewFile() {
    TOpenSave& s = *FState;
    if (int error = save::OwnerKept(s))
        CreateFailed(error);
    if (s.Exists)
        (void)Retried([&] { return ::flock(s.OldFile.Get(), LOCK_SH | LOCK_NB); });
    s.Listing = TFd(
        Retried([&] { return ::openat(s.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    save::RemoveStale(s);
    if (int error = save::MakeNewFile(s))
        CreateFailed(error);
}

bool TSaveFile::WriteOut(const char* P, std::size_t N) noexcept {
    while (N > 0) {
        ssize_t n = Retried([&] { return ::write(FState->File.Get(), P, N); });
        if (n < 0) {
            FError = errno;
            return false;
        }
        if (n == 0) {
            FError = EIO;
            return false;
        }
        P += n;
        N -= static_cast<std::size_t>(n);
    }
    return true;
}

bool TSaveFile::PlaceNewFile() {
    TOpenSave& s = *FState;
    if (int error = save::KeepAccess(s))
        CreateFailed(error);
    if (Retried([&] { return ::fsync(s.File.Get()); }) != 0)
        WriteFailed(errno);
    // From the check before the exchange until the name holds what it is to hold.
    save::TFolderTurn turn(s, true);
    if (FExpected && !NameAsExpected(s, *FExpected))
        return false;
    TFileStamp written;
    (void)native::StampOfHandle(s.File.Get(), written);
    TPlaced placed = TPlaced::Renamed;
    if (int error = TakeName(s, FExpected, written, placed)) {
        if (error == NotAsChecked)
            return false;
        CreateFailed(error);
    }
    (void)native::StampOfHandle(s.File.Get(), FPlaced);
    if (int error = FlushFolder(s)) {
        PutBack(s, placed);
        WriteFailed(error);
    }
    // Once more after the flush, which takes a while: a program that wrote in place meanwhile
    // wrote into the old file. The last check, so the bytes too, where the snapshot keeps them:
    // they show a change that kept the stamp, whenever before now it landed.
    if (placed == TPlaced::Exchanged) {
        if (int error = KeptExchange(s, FExpected, written, true)) {
            if (error == NotAsChecked)
                return false;
            CreateFailed(error);
        }
        RemoveAt(s.Folder.Get(), s.Named.c_str());
    }
    s.Named.clear();
    return true;
}

} // namespace plimo
