// TSaveFile over Windows' own calls. The new file is made beside the old one with no sharing at
// all, so no one else can open it, and marked for deletion until it is complete, so a killed
// save leaves nothing; its one handle flushes it and renames it over the old name, which holds
// one whole file throughout.
#include "plimo/platform/core/internal/SaveFile.h"

#include "plimo/platform/core/internal/FileSnapshot.h"
#include "plimo/platform/core/internal/Native.h"
#include "plimo/platform/core/internal/NativeWindows.h"
#include "plimo/platform/core/internal/SaveFileNative.h"

#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

#include <windows.h>

#include <aclapi.h>

namespace plimo {

namespace {

using native::THandle;

// Marks the open file to go when its last handle closes, or takes the mark back.
bool MarkForDeletion(HANDLE File, bool Delete) noexcept {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = Delete ? TRUE : FALSE;
    return ::SetFileInformationByHandle(File, FileDispositionInfo, &info, sizeof info) != 0;
}

// The full path of the file a handle is open on, links followed, without "\\?\" when it names a
// drive: the form the other calls take.
bool FinalPath(HANDLE File, std::wstring& Path) {
    Path.assign(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetFinalPathNameByHandleW(File, Path.data(), static_cast<DWORD>(Path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return false;
        if (n < Path.size()) {
            Path.resize(n);
            break;
        }
        Path.resize(n + 1);
    }
    if (Path.size() > 6 && Path.size() < MAX_PATH && Path.compare(0, 4, L"\\\\?\\") == 0 &&
        Path[5] == L':')
        Path.erase(0, 4);
    return true;
}

// What an open save holds. It and its steps live here, not in the class, so that the shared
// library exports none of them.
struct TOpenSave {
    std::wstring Folder; // the folder of the file replaced, ending in "\"
    std::wstring Name;   // the file's name in Folder
    bool Exists = false;
    TFileStamp Old;  // the file Open checked, while Exists
    THandle Checked; // that file, until the new file has taken its attributes and access list
    THandle File;    // the new file, shared with no one
};

// Splits the full path of the file to replace into its folder and name.
void SetPlace(TOpenSave& S, const std::wstring& Path) {
    std::size_t slash = Path.find_last_of(L"\\/");
    S.Folder = Path.substr(0, slash + 1);
    S.Name = Path.substr(slash + 1);
}

// A save holds its new file with no sharing until it is gone, so one that can be opened for
// deletion alone belongs to no running save: a killed one left it.
void RemoveStale(const TOpenSave& S) {
    const std::wstring prefix = native::TemporaryPrefix(S.Name);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW((S.Folder + prefix + L"*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    native::TStalePicker picker(S.Name);
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            picker.Offer(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    for (const std::wstring& name : picker.Picked()) {
        THandle stale(::CreateFileW((S.Folder + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (stale.Valid())
            MarkForDeletion(stale.Get(), true);
    }
}

// Gives the new file the old one's attributes and, where the volume keeps access lists, its
// DACL, as the system keeps them when it replaces a file. The owner stays the saver: giving a
// file to someone else takes a privilege.
bool TakeOver(HANDLE Old, HANDLE New, DWORD& Error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Old, &info)) {
        Error = ::GetLastError();
        return false;
    }
    FILE_BASIC_INFO basic{}; // times of zero stay as they are
    basic.FileAttributes =
        info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(New, FileBasicInfo, &basic, sizeof basic)) {
        Error = ::GetLastError();
        return false;
    }
    DWORD flags = 0;
    if (!::GetVolumeInformationByHandleW(Old, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
        !(flags & FS_PERSISTENT_ACLS))
        return true; // FAT and the like: no access list to keep
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD rc = ::GetSecurityInfo(Old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) {
        Error = rc;
        return false;
    }
    // Entries inherited from the folder come from the folder again; a protected list stays so.
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
        (control & SE_DACL_PROTECTED))
        what |= PROTECTED_DACL_SECURITY_INFORMATION;
    else
        what |= UNPROTECTED_DACL_SECURITY_INFORMATION;
    rc = ::SetSecurityInfo(New, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    if (rc != ERROR_SUCCESS) {
        Error = rc;
        return false;
    }
    return true;
}

// Renames the open file to Target, replacing what is there in one step where Replace, failing
// with ERROR_ALREADY_EXISTS otherwise. The handle was opened write-through, so the rename is on
// disk when the call returns, as MoveFileEx's write-through.
bool RenameOver(HANDLE File, const std::wstring& Target, bool Replace) {
    const std::size_t bytes = Target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = Replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, Target.c_str(), bytes + sizeof(wchar_t));
    return ::SetFileInformationByHandle(File, FileRenameInfo, info,
                                        static_cast<DWORD>(buffer.size())) != 0;
}

std::intptr_t Raw(HANDLE H) noexcept {
    return reinterpret_cast<std::intptr_t>(H);
}

// What the name holds now: nothing, what is no regular file (a folder, a device), another file
// than the one Open checked, that file changed since Expected saw it, or that file as checked.
// Where Held is given, the file stays open in it shared for reading alone, so that no other
// program can write into it, rename over it or remove it until Held closes.
enum class TNamed { Nothing, NoFile, OtherFile, Changed, Checked };

TNamed LookAtName(const TOpenSave& S, const TFileSnapshot* Expected, THandle* Held = nullptr) {
    // The bytes at the last look alone, the one that holds the file: they show a change that
    // kept the stamp, whenever before it landed.
    const bool bytes = Held && Expected && Expected->Check != TFileSnapshot::TCheck::Stamp;
    const std::wstring path = S.Folder + S.Name;
    THandle now;
    if (Held)
        now.Reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Where another program holds the file open for writing or removing, it cannot be held:
    // a save that keeps no snapshot needs only to know which file it is.
    if (!Held || (!now.Valid() && ::GetLastError() == ERROR_SHARING_VIOLATION && !Expected))
        now.Reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | (bytes ? GENERIC_READ : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    TFileStamp stamp;
    if (!now.Valid()) {
        const DWORD error = ::GetLastError();
        // A file that another program holds open without sharing what this look needs cannot
        // be compared: taken as changed.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TNamed::Nothing
                                                                              : TNamed::Changed;
    }
    if (!native::StampOfHandle(Raw(now.Get()), stamp))
        return TNamed::Changed;
    if (!stamp.Regular)
        return TNamed::NoFile;
    if (!S.Exists || !stamp.SameFile(S.Old))
        return TNamed::OtherFile;
    if (Expected && !StillAsSeen(Raw(now.Get()), *Expected, false, bytes))
        return TNamed::Changed;
    if (Held)
        Held->Reset(now.Release());
    return TNamed::Checked;
}

// Whether what Open found is what Expected saw: the same file, unchanged, or still none.
bool FoundAsExpected(const TOpenSave& S, const TFileSnapshot& Expected) {
    if (!Expected.Stamp.Exists || !S.Exists)
        return Expected.Stamp.Exists == S.Exists;
    return LookAtName(S, &Expected) == TNamed::Checked;
}

// Sets the new file's last write time now, once its bytes are written: a time set through a
// handle is not moved again when the handle closes, so the stamp taken as it takes the name is
// the one a later load sees.
void StampWritten(HANDLE File) noexcept {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    FILE_BASIC_INFO basic{}; // zeros keep the attributes and the other times
    basic.LastWriteTime.LowPart = now.dwLowDateTime;
    basic.LastWriteTime.HighPart = static_cast<LONG>(now.dwHighDateTime);
    (void)::SetFileInformationByHandle(File, FileBasicInfo, &basic, sizeof basic);
}

int LastError() noexcept {
    return static_cast<int>(::GetLastError());
}

// Whether the file at Path, open as Old, may be replaced: no folder or device, not read-only
// (for an administrator too), and writable by the saver as its access list says. 0 or the
// system's reason.
int CheckReplaceable(HANDLE Old, const std::wstring& Path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Old, &info))
        return LastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_DIRECTORY;
    if (::GetFileType(Old) != FILE_TYPE_DISK)
        return ERROR_INVALID_FUNCTION;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return ERROR_FILE_READ_ONLY;
    THandle writable(::CreateFileW(Path.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    // Sharing is judged after access: a program that holds the file open without sharing its
    // writing (a load, for one) does not stop the save, which writes another file.
    const int error = LastError();
    return writable.Valid() || error == ERROR_SHARING_VIOLATION ? 0 : error;
}

// Where the file at Path really lies, links followed through Old where it is open; as named
// where the file system cannot say. False, with GetLastError, when the path has no full form.
bool WhereItLies(HANDLE Old, const std::wstring& Path, std::wstring& Target) {
    if (Old != INVALID_HANDLE_VALUE && FinalPath(Old, Target))
        return true;
    Target.assign(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Target.size()), Target.data(),
                                     nullptr);
        if (n == 0)
            return false;
        if (n < Target.size()) {
            Target.resize(n);
            return true;
        }
        Target.resize(n);
    }
}

// Makes the new file under a temporary name with no sharing: no one else opens it until it
// holds the name. It starts with the folder's inherited access, which is what creating the file
// would give. 0 or the system's reason.
int CreateNew(TOpenSave& S) {
    for (int attempt = 0; attempt < 100 && !S.File.Valid(); ++attempt) {
        const std::wstring name = S.Folder + native::TemporaryName(S.Name);
        S.File.Reset(::CreateFileW(
            name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE | READ_CONTROL | WRITE_DAC,
            0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
        if (!S.File.Valid() && ::GetLastError() != ERROR_FILE_EXISTS)
            return LastError(); // a folder that may not be written
    }
    return S.File.Valid() ? 0 : ERROR_FILE_EXISTS;
}

// The saves of one folder take turns at its names, through a mutex named after the folder's
// identity (volume and file index, so that every spelling of its path meets the same one), in
// this session. Windows refuses a rename over a file that anyone has open, and saves that look
// at the name all at once keep it open between them for as long as they go on: in turns, the
// one save that looks meets only the brief reads of the others. A save waits for its turn up to
// about three seconds; a mutex whose holder died is taken over. Where the folder or the mutex
// cannot be had, or another program keeps the mutex longer (any program of the session can),
// the save goes on without its turn: the turn only spares saves each other's looks, and the
// name is checked as ever.
class TFolderTurn {
public:
    explicit TFolderTurn(const TOpenSave& S) {
        THandle folder(::CreateFileW(S.Folder.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!folder.Valid() || !::GetFileInformationByHandle(folder.Get(), &info))
            return;
        wchar_t name[64];
        std::swprintf(name, std::size(name), L"Local\\plimo-save-turn-%08lx-%08lx%08lx",
                      static_cast<unsigned long>(info.dwVolumeSerialNumber),
                      static_cast<unsigned long>(info.nFileIndexHigh),
                      static_cast<unsigned long>(info.nFileIndexLow));
        FMutex.Reset(::CreateMutexW(nullptr, FALSE, name));
        if (!FMutex.Get()) { // CreateMutexW fails with a null handle
            FMutex.Release();
            return;
        }
        const DWORD waited = ::WaitForSingleObject(FMutex.Get(), TurnWaitMilliseconds);
        FOwned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED; // a dead holder's is over
    }
    ~TFolderTurn() {
        if (FOwned)
            ::ReleaseMutex(FMutex.Get());
    }
    TFolderTurn(const TFolderTurn&) = delete;
    TFolderTurn& operator=(const TFolderTurn&) = delete;

private:
    // Each turn is a look and a rename, or a wait of up to a second for reads to let go: even
    // fifteen programs closing at once take less.
    static constexpr DWORD TurnWaitMilliseconds = 3000;
    THandle FMutex;
    bool FOwned = false;
};

// Whether the last call that failed was refused because the file it opened is being removed:
// Windows says only "access denied" for that.
bool DeletePending() noexcept {
    using TLastStatus = LONG(NTAPI*)();
    static const auto lastStatus = reinterpret_cast<TLastStatus>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    constexpr LONG statusDeletePending = static_cast<LONG>(0xC0000056);
    return lastStatus && lastStatus() == statusDeletePending;
}

// Why a rename over the file checked, refused with Error, may not go ahead: 0 where another
// program holds the file for a while (it reads it, it is another save's, it is being removed),
// so that the rename may be tried again; the reason where the refusal is for good. Windows says
// "access denied" for both, so the right the rename needs on the file is asked for alone, with
// every sharing allowed: only a real refusal refuses that.
int Refusal(const TOpenSave& S, DWORD Error) {
    switch (Error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DELETE_PENDING:
        return 0;
    case ERROR_ACCESS_DENIED:
        break;
    default:
        return static_cast<int>(Error);
    }
    const std::wstring path = S.Folder + S.Name;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return ERROR_FILE_READ_ONLY;
    THandle probe(::CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (probe.Valid())
        return 0;
    // A file gone meanwhile, or held open without sharing its removal: the next look tells.
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_PATH_NOT_FOUND || (error == ERROR_ACCESS_DENIED && DeletePending()))
        return 0;
    return static_cast<int>(Error);
}

// Whether the file open as File has the read-only attribute, which Windows' rename honours
// (Wine's does not).
bool ReadOnly(HANDLE File) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(File, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

// Whether the rename may go ahead over what the name holds now: the file checked, or nothing
// where nothing was there (not where the file went meanwhile and a snapshot is expected).
bool MayTakeName(TNamed Named, const TFileSnapshot* Expected, bool Existed) noexcept {
    switch (Named) {
    case TNamed::Checked:
        return true;
    case TNamed::Nothing:
        return !(Expected && Existed);
    case TNamed::NoFile: // a folder or a device: no save of another program to keep
    case TNamed::OtherFile:
    case TNamed::Changed:
        break;
    }
    return false;
}

} // namespace

bool native::SameName(TNameView A, TNameView B) noexcept {
    return ::CompareStringOrdinal(A.data(), static_cast<int>(A.size()), B.data(),
                                  static_cast<int>(B.size()), TRUE) == CSTR_EQUAL;
}

bool native::NameRandomBytes(unsigned char* P, std::size_t N) noexcept {
    return RandomBytes(P, N);
}

int native::NotOpenError() noexcept {
    return ERROR_INVALID_HANDLE;
}

int native::UnknownError() noexcept {
    return ERROR_GEN_FAILURE;
}

int native::SwappedError() noexcept {
    return ERROR_FILE_EXISTS;
}

// The class knows the state by this name alone, and is made and ended where it is whole.
struct TSaveFile::TState : TOpenSave {};

TSaveFile::TSaveFile(AnsiString FileName) : FFileName(std::move(FileName)) {}

TSaveFile::~TSaveFile() {
    Discard();
}

void TSaveFile::Discard() noexcept {
    // Still marked for deletion: closing the handle removes the new file.
    FState.reset();
    FBuffer.reset();
    FRoom = 0;
}

bool TSaveFile::WriteOut(const char* P, std::size_t N) noexcept {
    while (N > 0) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(N, 1u << 30));
        DWORD done = 0;
        if (!::WriteFile(FState->File.Get(), P, want, &done, nullptr)) {
            FError = LastError();
            return false;
        }
        if (done == 0) {
            FError = ERROR_DISK_FULL;
            return false;
        }
        P += done;
        N -= done;
    }
    return true;
}

void TSaveFile::FindTarget() {
    std::wstring path;
    try {
        path = native::WidePath(FFileName);
    } catch (const EConvertError&) {
        CreateFailed(native::BadNameError());
    }
    FState = std::make_unique<TState>();
    TOpenSave& s = *FState;
    // The file as it is now, through links: what it is and where it really lies.
    s.Checked.Reset(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (s.Checked.Valid()) {
        if (int error = CheckReplaceable(s.Checked.Get(), path))
            CreateFailed(error);
        if (!native::StampOfHandle(Raw(s.Checked.Get()), s.Old))
            CreateFailed(LastError());
        s.Exists = true;
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        CreateFailed(LastError()); // no folder, no access, a bad name
    }
    std::wstring target;
    if (!WhereItLies(s.Checked.Get(), path, target))
        CreateFailed(LastError());
    SetPlace(s, target);
    if (s.Name.empty())
        CreateFailed(ERROR_INVALID_NAME);
}

bool TSaveFile::TargetAsExpected() {
    return FoundAsExpected(*FState, *FExpected);
}

void TSaveFile::PrepareNewFile() {
    TOpenSave& s = *FState;
    RemoveStale(s);
    if (int error = CreateNew(s))
        CreateFailed(error);
    if (!MarkForDeletion(s.File.Get(), true))
        CreateFailed(LastError());
    if (s.Exists) {
        DWORD error = 0;
        if (!TakeOver(s.Checked.Get(), s.File.Get(), error))
            CreateFailed(static_cast<int>(error));
    }
    s.Checked.Reset();
}

bool TSaveFile::PlaceNewFile() {
    TOpenSave& s = *FState;
    StampWritten(s.File.Get());
    if (!::FlushFileBuffers(s.File.Get()))
        WriteFailed(LastError());
    // From the look at the name until it holds the new file.
    const TFolderTurn turn(s);
    // Windows cannot exchange two names, nor tell what a rename replaced: the name is checked
    // just before the rename instead, and the file found held until the rename's own call.
    for (native::TBriefHolds holds;;) {
        THandle held;
        const TNamed named = LookAtName(s, FExpected, &held);
        if (named == TNamed::NoFile && !FExpected)
            CreateFailed(ERROR_ALREADY_EXISTS);
        if (!MayTakeName(named, FExpected, s.Exists))
            return false;
        // Marked read-only since Open looked: refused, on Windows by the rename itself.
        if (named == TNamed::Checked && ReadOnly(held.Get()))
            CreateFailed(ERROR_FILE_READ_ONLY);
        // The rename through a write-through handle is on disk when it returns (Windows has no
        // flush of a folder). Should it fail, the file is marked for deletion again and goes.
        if (!MarkForDeletion(s.File.Get(), false))
            CreateFailed(LastError());
        // The rename must remove the file held: only the moment between these two calls is
        // open. Where there was nothing, a file that another program makes meanwhile stays.
        held.Reset();
        if (RenameOver(s.File.Get(), s.Folder + s.Name, named == TNamed::Checked))
            break;
        const DWORD error = ::GetLastError();
        MarkForDeletion(s.File.Get(), true);
        if (named == TNamed::Nothing &&
            (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            return false;
        if (int refused = Refusal(s, error))
            CreateFailed(refused);
        // Another save's hold, or a load, keeps the file open for a moment: look again. Held
        // for longer, a save after a load has met other saves, as when they take the name.
        if (holds.WaitAgain())
            continue;
        if (FExpected)
            return false;
        CreateFailed(ERROR_SHARING_VIOLATION); // "access denied" would say it may not
    }
    (void)native::StampOfHandle(Raw(s.File.Get()), FPlaced);
    return true;
}

} // namespace plimo
