// The operating system's part on Windows: the system's own code page 932 for the conversions,
// W calls for files (so a path means the same whatever the system's ANSI code page), the
// module's file name for the executable's path.
#include "plimo/platform/core/internal/NativeWindows.h"

#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/Files.h"
#include "plimo/platform/core/Messages.h"
#include "plimo/platform/core/Paths.h"
#include "plimo/platform/core/internal/Native.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include <windows.h>

#include <bcrypt.h>

namespace plimo {

namespace {

using native::THandle;

constexpr UINT Cp932 = 932;

// The calls count in int: longer texts go in pieces that end where a character ends.
constexpr std::size_t Chunk = 1 << 20;

std::size_t CharacterEnd(UINT CodePage, std::string_view S, std::size_t Limit) noexcept {
    if (S.size() <= Limit)
        return S.size();
    if (CodePage == CP_UTF8) {
        std::size_t end = Limit;
        while (end > 0 && (static_cast<unsigned char>(S[end]) & 0xC0) == 0x80)
            --end;
        return end > 0 ? end : Limit;
    }
    std::size_t end = 0;
    while (end < Limit)
        end += IsLeadByte(static_cast<unsigned char>(S[end])) ? 2u : 1u;
    return end; // at most Limit + 1: a lead byte keeps its trail
}

// Appends the wide form of In; false for bytes that are not text in CodePage.
bool AppendWide(UINT CodePage, std::string_view In, std::wstring& Out) {
    while (!In.empty()) {
        std::size_t n = CharacterEnd(CodePage, In, Chunk);
        const int size = static_cast<int>(n);
        int wide =
            ::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, In.data(), size, nullptr, 0);
        if (wide <= 0)
            return false;
        std::size_t at = Out.size();
        Out.resize(at + static_cast<std::size_t>(wide));
        if (::MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, In.data(), size, Out.data() + at,
                                  wide) != wide)
            return false;
        In.remove_prefix(n);
    }
    return true;
}

// Appends In in CodePage; false when CodePage cannot hold it. No best fit, no default character.
bool AppendNarrow(UINT CodePage, std::wstring_view In, std::string& Out) {
    if (CodePage == CP_ACP)
        CodePage = ::GetACP(); // which may be UTF-8, whose calls take other flags
    const DWORD flags = CodePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    while (!In.empty()) {
        std::size_t n = std::min(In.size(), Chunk);
        if (n < In.size() && In[n - 1] >= 0xD800 && In[n - 1] <= 0xDBFF)
            --n; // a surrogate pair stays whole
        const int size = static_cast<int>(n);
        BOOL defaulted = FALSE;
        BOOL* used = CodePage == CP_UTF8 ? nullptr : &defaulted;
        int narrow =
            ::WideCharToMultiByte(CodePage, flags, In.data(), size, nullptr, 0, nullptr, used);
        if (narrow <= 0 || defaulted)
            return false;
        std::size_t at = Out.size();
        Out.resize(at + static_cast<std::size_t>(narrow));
        if (::WideCharToMultiByte(CodePage, flags, In.data(), size, Out.data() + at, narrow,
                                  nullptr, used) != narrow ||
            defaulted)
            return false;
        In.remove_prefix(n);
    }
    return true;
}

bool Convert(UINT From, UINT To, std::string_view In, std::string& Out) {
    Out.clear();
    std::wstring wide;
    return AppendWide(From, In, wide) && AppendNarrow(To, wide, Out);
}

[[noreturn]] void OpenFailed(const AnsiString& FileName, DWORD Error) {
    throw EFOpenError(Format(SFOpenError(), {std::string_view(FileName)}), FileName,
                      static_cast<int>(Error));
}

// 100-nanosecond ticks since 1601 to seconds and nanoseconds since 1970.
void SetModified(TFileStamp& Stamp, const FILETIME& Time) noexcept {
    const std::uint64_t ticks = (std::uint64_t{Time.dwHighDateTime} << 32) | Time.dwLowDateTime;
    constexpr std::int64_t from1601To1970 = 11644473600;
    Stamp.ModifiedSeconds = static_cast<std::int64_t>(ticks / 10000000) - from1601To1970;
    Stamp.ModifiedNanoseconds = static_cast<std::int64_t>(ticks % 10000000) * 100;
}

// Volume serial number, file index, size and last write time: Windows keeps no change time.
bool StampFrom(HANDLE File, TFileStamp& Stamp) noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (File == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(File, &info))
        return false;
    Stamp = TFileStamp();
    Stamp.Exists = true;
    // A device (CON, NUL, COM1 in any folder) is no file.
    Stamp.Regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    ::GetFileType(File) == FILE_TYPE_DISK;
    Stamp.Device = info.dwVolumeSerialNumber;
    Stamp.Inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    Stamp.Size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    SetModified(Stamp, info.ftLastWriteTime);
    return true;
}

// Errors that mean there is no file at the name.
bool IsNoFile(DWORD Error) noexcept {
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ||
           Error == ERROR_INVALID_NAME || Error == ERROR_BAD_NETPATH ||
           Error == ERROR_BAD_PATHNAME || Error == ERROR_DIRECTORY;
}

} // namespace

namespace native {

bool Cp932FromUtf8(std::string_view In, std::string& Out) {
    return Convert(CP_UTF8, Cp932, In, Out);
}

bool Utf8FromCp932(std::string_view In, std::string& Out) {
    return Convert(Cp932, CP_UTF8, In, Out);
}

std::wstring WidePath(const AnsiString& FileName) {
    if (FileName.find('\0') != AnsiString::npos)
        throw EConvertError("A file name holding NUL has no form on this host.");
    std::wstring wide;
    if (!AppendWide(Cp932, FileName, wide))
        throw EConvertError("The text is not valid in code page 932.");
    return wide;
}

bool AnsiFromWide(std::wstring_view Wide, AnsiString& Out) {
    Out.clear();
    return AppendNarrow(Cp932, Wide, Out);
}

TReadFile::TOpen TReadFile::Open(const AnsiString& FileName) {
    const std::wstring path = WidePath(FileName);
    FFileName = FileName;
    FError = 0;
    // A folder is no file; other errors may hide one.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        FError = static_cast<int>(::GetLastError());
        return IsNoFile(static_cast<DWORD>(FError)) ? TOpen::NoFile : TOpen::Failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TOpen::NoFile;
    // Others may go on reading, and a save may put its new file in this one's place meanwhile
    // (this read keeps the old one), but no one writes into it while it is read.
    // A save holds its new file unshared until just after the file takes the name, and opens
    // the old one for writing a moment to see that it may: wait such a moment out.
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (native::TBriefHolds holds;;) {
        h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        error = h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (error != ERROR_SHARING_VIOLATION || !holds.WaitAgain())
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        FError = static_cast<int>(error);
        return IsNoFile(static_cast<DWORD>(FError)) ? TOpen::NoFile : TOpen::Failed;
    }
    FHandle = reinterpret_cast<std::intptr_t>(h);
    // A device (CON, NUL, COM1 in any folder) is no file, and reading it might not end.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        FHandle = -1;
        return TOpen::NoFile;
    }
    return TOpen::Opened;
}

TReadFile::~TReadFile() {
    if (FHandle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

bool TReadFile::Stamp(TFileStamp& Stamp) noexcept {
    if (StampOfHandle(FHandle, Stamp))
        return true;
    FError = static_cast<int>(::GetLastError());
    return false;
}

std::size_t TReadFile::Read(char* P, std::size_t N) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(N, 1u << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(FHandle), P, want, &got, nullptr))
        OpenFailed(FFileName, ::GetLastError());
    return got;
}

bool StampOfHandle(std::intptr_t Handle, TFileStamp& Stamp) noexcept {
    return StampFrom(reinterpret_cast<HANDLE>(Handle), Stamp);
}

bool ReadAt(std::intptr_t Handle, std::uint64_t Offset, char* P, std::size_t N,
            std::size_t& Got) noexcept {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(Offset);
    at.OffsetHigh = static_cast<DWORD>(Offset >> 32);
    DWORD got = 0;
    Got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(Handle), P,
                    static_cast<DWORD>(std::min<std::size_t>(N, 1u << 30)), &got, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF;
    Got = got;
    return true;
}

bool ChangedWithin(const TFileStamp& Stamp, std::int64_t Seconds) noexcept {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    TFileStamp clock;
    SetModified(clock, now);
    return Stamp.ModifiedSeconds > clock.ModifiedSeconds - Seconds;
}

TFileClock FileClockNow() noexcept {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    TFileStamp clock;
    SetModified(clock, now);
    return {clock.ModifiedSeconds, clock.ModifiedNanoseconds};
}

// Not told on Windows: a file changed in the last few seconds keeps the digest of its bytes.
bool StampsByThisClock(std::intptr_t, const TFileStamp&) noexcept {
    return false;
}

bool RandomBytes(void* P, std::size_t N) noexcept {
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(P), static_cast<ULONG>(N),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::uint64_t ProcessId() noexcept {
    return ::GetCurrentProcessId();
}

int NoFileError() noexcept {
    return ERROR_FILE_NOT_FOUND;
}

int BadNameError() noexcept {
    return ERROR_INVALID_NAME;
}

int BusyError() noexcept {
    return ERROR_BUSY;
}

int NoMemoryError() noexcept {
    return ERROR_NOT_ENOUGH_MEMORY;
}

std::string ErrorReason(int ErrorCode) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(ErrorCode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text ? text : L"", length);
    ::LocalFree(text);
    // The system's texts end in a full stop (in Japanese, 。) and a line end; the error box adds
    // its own full stop.
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\u3002'))
        wide.pop_back();
    std::string utf8;
    if (!wide.empty() && AppendNarrow(CP_UTF8, wide, utf8))
        return utf8;
    return "error " + std::to_string(ErrorCode);
}

std::string ErrorReasonInEnglish(int ErrorCode) {
    // The codes a load or a save meets, in words of their own: Wine has no text for some
    // (ERROR_FILE_READ_ONLY), and Windows gives its texts in the user's language.
    static constexpr struct {
        DWORD Code;
        const char* Words;
    } known[] = {
        {ERROR_FILE_NOT_FOUND, "The file does not exist"},
        {ERROR_PATH_NOT_FOUND, "The folder does not exist"},
        {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open"},
        {ERROR_ACCESS_DENIED, "Access is denied"},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory"},
        {ERROR_OUTOFMEMORY, "Not enough memory"},
        {ERROR_WRITE_PROTECT, "The disk is write-protected"},
        {ERROR_NOT_READY, "The drive is not ready"},
        {ERROR_CRC, "The disk holds a data error (CRC)"},
        {ERROR_WRITE_FAULT, "The disk could not be written"},
        {ERROR_READ_FAULT, "The disk could not be read"},
        {ERROR_SHARING_VIOLATION, "Another program is using the file"},
        {ERROR_LOCK_VIOLATION, "Another program has locked a part of the file"},
        {ERROR_HANDLE_EOF, "The end of the file was reached"},
        {ERROR_HANDLE_DISK_FULL, "The disk is full"},
        {ERROR_NOT_SUPPORTED, "The request is not supported"},
        {ERROR_FILE_EXISTS, "The file exists"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect"},
        {ERROR_DISK_FULL, "There is not enough space on the disk"},
        {ERROR_INVALID_NAME, "The file name, folder name or volume label syntax is incorrect"},
        {ERROR_DIR_NOT_EMPTY, "The folder is not empty"},
        {ERROR_BAD_PATHNAME, "The path is not valid"},
        {ERROR_BUSY, "The resource is in use"},
        {ERROR_ALREADY_EXISTS, "A file of that name exists"},
        {ERROR_FILENAME_EXCED_RANGE, "The file name or path is too long"},
        {ERROR_DIRECTORY, "The name belongs to a folder, or is not a valid folder name"},
        {ERROR_USER_MAPPED_FILE, "The file is mapped into memory by a program"},
        {ERROR_IO_DEVICE, "The device could not carry out the request (an I/O error)"},
        {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed"},
        {ERROR_FILE_READ_ONLY, "The file is read-only"},
        {ERROR_FILE_CORRUPT, "The file or folder is corrupt and cannot be read"},
        {ERROR_DISK_CORRUPT, "The disk is corrupt and cannot be read"},
    };
    for (const auto& k : known)
        if (k.Code == static_cast<DWORD>(ErrorCode))
            return k.Words;
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(ErrorCode), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words(text ? text : "", text ? length : 0);
    ::LocalFree(text);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ' ||
                              words.back() == '.'))
        words.pop_back();
    bool ascii = !words.empty();
    for (char c : words)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    return ascii ? words : "error " + std::to_string(ErrorCode);
}

std::string OwnershipReason(std::string_view, int) {
    // A save on Windows replaces any file it may write, whoever owns it.
    return {};
}

// FormatMessage speaks the user's language already.
std::string UserErrorReason(int ErrorCode) {
    return ErrorReason(ErrorCode);
}

void AdviseHugePages(void*, std::size_t) noexcept {
    // Large pages on Windows need a privilege and memory of their own: ordinary blocks stay.
}

} // namespace native

TFileStamp FileStampOf(const AnsiString& FileName) {
    TFileStamp stamp;
    if (FileName.empty())
        return stamp;
    const std::wstring path = native::WidePath(FileName);
    // Attributes only, through links; a folder opens too, so that it is told from a file.
    THandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!StampFrom(file.Get(), stamp))
        return TFileStamp();
    return stamp;
}

bool FileExists(const AnsiString& FileName) {
    return FileStampOf(FileName).Regular;
}

// The A calls read a name in the system's ANSI code page: on a Japanese system that is CP932
// itself; elsewhere the name goes through its wide form.
std::string ToNativePath(const AnsiString& FileName) {
    const std::wstring wide = native::WidePath(FileName);
    std::string ansi;
    if (!AppendNarrow(CP_ACP, wide, ansi))
        throw EConvertError("The file name cannot be held in the system's ANSI code page.");
    return ansi;
}

AnsiString FromNativePath(std::string_view NativePath) {
    std::wstring wide;
    AnsiString ansi;
    if (!AppendWide(CP_ACP, NativePath, wide) || !native::AnsiFromWide(wide, ansi))
        throw EConvertError("The text cannot be held in code page 932.");
    return ansi;
}

const TPathConventions& HostPaths() noexcept {
    return WindowsPaths;
}

AnsiString ExeFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (n == 0)
            throw Exception("The executable's path cannot be read.");
        if (n < size) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2); // cut short: the system says so by filling the buffer
    }
    AnsiString ansi;
    if (!native::AnsiFromWide(path, ansi))
        throw EConvertError("The executable's path cannot be held in code page 932.");
    return ansi;
}

} // namespace plimo
