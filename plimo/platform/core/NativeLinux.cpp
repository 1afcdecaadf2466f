// The operating system's part on Linux: iconv for the code page, POSIX calls for files, the
// kernel's /proc/self/exe for the executable's path.
#include "plimo/platform/core/internal/Native.h"

#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/SysUtils.h"
#include "plimo/platform/core/internal/FileDescriptor.h"
#include "plimo/platform/core/internal/PathWalk.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <iterator>
#include <locale.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plimo {

namespace {

// An open descriptor of one direction, reset before every use so that a failed conversion leaves
// no shift state behind for the next one. A descriptor holds its conversion's state, so each
// thread has its own (ToAnsi, ToUtf8).
class TConverter {
public:
    TConverter(const char* To, const char* From) : FDescriptor(iconv_open(To, From)) {}
    ~TConverter() {
        if (FDescriptor != reinterpret_cast<iconv_t>(-1))
            iconv_close(FDescriptor);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;

    // False when the input holds a character (or byte) that the target cannot take.
    bool Convert(std::string_view In, std::string& Out) {
        Out.clear();
        if (FDescriptor == reinterpret_cast<iconv_t>(-1))
            throw EConvertError("The C library has no conversion for code page 932.");
        iconv(FDescriptor, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(In.data());
        std::size_t inLeft = In.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t rc = iconv(FDescriptor, &inPtr, &inLeft, &outPtr, &outLeft);
            Out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false; // EILSEQ, or EINVAL for a sequence cut short at the end
            if (rc != static_cast<std::size_t>(-1) && rc > 0)
                return false; // irreversible conversions: never accept a substitute
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(FDescriptor, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        Out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        return true;
    }

private:
    iconv_t FDescriptor;
};

TConverter& ToAnsi() {
    thread_local TConverter converter("CP932", "UTF-8");
    return converter;
}

TConverter& ToUtf8() {
    thread_local TConverter converter("UTF-8", "CP932");
    return converter;
}

[[noreturn]] void OpenFailed(const AnsiString& FileName, int Error) {
    throw EFOpenError(Format(SFOpenError(), {std::string_view(FileName)}), FileName, Error);
}

TFileStamp StampFrom(const struct stat& Info) noexcept {
    TFileStamp stamp;
    stamp.Exists = true;
    stamp.Regular = S_ISREG(Info.st_mode);
    stamp.Device = Info.st_dev;
    stamp.Inode = Info.st_ino;
    stamp.Size = Info.st_size;
    stamp.ModifiedSeconds = Info.st_mtim.tv_sec;
    stamp.ModifiedNanoseconds = Info.st_mtim.tv_nsec;
    stamp.ChangedSeconds = Info.st_ctim.tv_sec;
    stamp.ChangedNanoseconds = Info.st_ctim.tv_nsec;
    return stamp;
}

} // namespace

namespace native {

bool Cp932FromUtf8(std::string_view In, std::string& Out) {
    return ToAnsi().Convert(In, Out);
}

bool Utf8FromCp932(std::string_view In, std::string& Out) {
    return ToUtf8().Convert(In, Out);
}

namespace {

// The usual path holds no link at all, and the walk would follow none: then the kernel resolves
// it in one call, refusing any link met on the way, rather than the walk's call or two a part.
// -1 where the path holds a link, or anything else the walk must judge.
int OpenWithoutLinks(const std::string& Path) noexcept {
    struct stat info {};
    if (Retried([&] { return ::fstatat(AT_FDCWD, Path.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) !=
            0 ||
        !S_ISREG(info.st_mode))
        return -1;
    open_how how{};
    how.flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(Retried([&] {
        return ::syscall(SYS_openat2, AT_FDCWD, Path.c_str(), &how, sizeof how);
    })); // ELOOP for a link, ENOSYS before Linux 5.6: the walk decides
}

} // namespace

TReadFile::TOpen TReadFile::Open(const AnsiString& FileName) {
    const std::string path = ToNativePath(FileName);
    FFileName = FileName;
    FError = 0;
    if (int fd = OpenWithoutLinks(path); fd >= 0) {
        FHandle = fd;
        return TOpen::Opened;
    }
    // A save of another program may put a link at the name between looking and opening: then
    // look again, so that the rule on links applies to what is opened.
    for (int attempt = 0;; ++attempt) {
        TWalkEnd end;
        if (!WalkTo(path, end)) {
            FError = errno;
            if (FError == EAGAIN && attempt < 3)
                continue;
            // No such file, a file where a folder should be, a folder, links in a loop: no file.
            // A link the save would not follow is refused as the save refuses it.
            return FError == ENOENT || FError == ENOTDIR || FError == ELOOP || FError == EISDIR
                       ? TOpen::NoFile
                       : TOpen::Failed;
        }
        if (!end.Exists || !S_ISREG(end.Info.st_mode))
            return TOpen::NoFile;
        // A FIFO swapped in meanwhile must not block the open; the caller checks the stamp.
        int fd = Retried([&] {
            return ::openat(end.Folder.Get(), end.Name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (fd < 0) {
            FError = errno;
            if ((FError == ELOOP || FError == ENOENT) && attempt < 3)
                continue;
            return FError == ENOENT ? TOpen::NoFile : TOpen::Failed;
        }
        FHandle = fd;
        return TOpen::Opened;
    }
}

TReadFile::~TReadFile() {
    if (FHandle >= 0)
        ::close(static_cast<int>(FHandle));
}

bool TReadFile::Stamp(TFileStamp& Stamp) noexcept {
    if (StampOfHandle(FHandle, Stamp))
        return true;
    FError = errno;
    return false;
}

std::size_t TReadFile::Read(char* P, std::size_t N) {
    ssize_t n = Retried([&] { return ::read(static_cast<int>(FHandle), P, N); });
    if (n < 0)
        OpenFailed(FFileName, errno);
    return static_cast<std::size_t>(n);
}

bool StampOfHandle(std::intptr_t Handle, TFileStamp& Stamp) noexcept {
    struct stat info {};
    if (Retried([&] { return ::fstat(static_cast<int>(Handle), &info); }) != 0)
        return false;
    Stamp = StampFrom(info);
    return true;
}

bool ReadAt(std::intptr_t Handle, std::uint64_t Offset, char* P, std::size_t N,
            std::size_t& Got) noexcept {
    ssize_t n = Retried(
        [&] { return ::pread(static_cast<int>(Handle), P, N, static_cast<off_t>(Offset)); });
    Got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0;
}

bool ChangedWithin(const TFileStamp& Stamp, std::int64_t Seconds) noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Stamp.ChangedSeconds > static_cast<std::int64_t>(now.tv_sec) - Seconds;
}

TFileClock FileClockNow() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::int64_t>(now.tv_nsec)};
}

bool StampsByThisClock(std::intptr_t Handle, const TFileStamp& Stamp) noexcept {
    // File systems that stamp by the kernel's coarse clock (or, on newer kernels, by a finer one
    // that never falls behind it). A network's stamps come from the server's clock, and FUSE's
    // from whatever serves it.
    static constexpr unsigned long localFileSystems[] = {
        0xEF53,     // ext2, ext3, ext4 (ext2 and small inodes keep whole seconds: see below)
        0x58465342, // XFS
        0x9123683E, // Btrfs
        0x01021994, // tmpfs
        0xF2F52010, // F2FS
        0xCA451A4E, // bcachefs
        0x2FC12FC1, // ZFS
        0x794C7630, // overlayfs, which stamps by its upper file system
    };
    struct statfs fs {};
    if (::fstatfs(static_cast<int>(Handle), &fs) != 0 ||
        std::find(std::begin(localFileSystems), std::end(localFileSystems),
                  static_cast<unsigned long>(fs.f_type)) == std::end(localFileSystems))
        return false;
    // A stamp in whole seconds, or in hundredths (FAT's creation time), may come from a coarse
    // file system, whose tick is longer than the clock's.
    return Stamp.ChangedNanoseconds % 10'000'000 != 0;
}

bool RandomBytes(void* P, std::size_t N) noexcept {
    return ::getrandom(P, N, 0) == static_cast<ssize_t>(N);
}

std::uint64_t ProcessId() noexcept {
    return static_cast<std::uint64_t>(::getpid());
}

int NoFileError() noexcept {
    return ENOENT;
}

int BadNameError() noexcept {
    return EILSEQ;
}

int BusyError() noexcept {
    return EAGAIN;
}

int NoMemoryError() noexcept {
    return ENOMEM;
}

// strerror's buffer is shared between threads; strerror_r's is ours.
std::string ErrorReason(int ErrorCode) {
    char buffer[256] = "";
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return ::strerror_r(ErrorCode, buffer, sizeof buffer);
#else
    if (::strerror_r(ErrorCode, buffer, sizeof buffer) != 0)
        return "error " + std::to_string(ErrorCode);
    return buffer;
#endif
}

std::string ErrorReasonInEnglish(int ErrorCode) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* text = ::strerrordesc_np(ErrorCode))
        return text;
    return "error " + std::to_string(ErrorCode);
#else
    return ErrorReason(ErrorCode);
#endif
}

std::string OwnershipReason(std::string_view FileName, int ErrorCode) {
    // A save refuses a file of another user's with EPERM (SaveFile.h); root may save any.
    if (ErrorCode != EPERM || FileName.empty() || ::geteuid() == 0)
        return {};
    struct stat info {};
    const std::string path(FileName);
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
        info.st_uid == ::geteuid())
        return {};
    std::string owner = "user " + std::to_string(info.st_uid);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        owner = std::string(found->pw_name) + " (" + owner + ")";
    return "the file belongs to " + owner +
           ", and a save that replaced it would make it yours; only its owner or root may save it";
}

// The process's own locale stays "C" (numbers, the code page); the user's language comes from a
// locale of its own, its characters from C.UTF-8, into which the system's texts are converted.
std::string UserErrorReason(int ErrorCode) {
    static const locale_t user = [] {
        locale_t messages = ::newlocale(LC_MESSAGES_MASK, "", locale_t{});
        if (!messages)
            return locale_t{};
        locale_t both = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
        if (!both)
            ::freelocale(messages);
        return both;
    }();
    if (!user)
        return ErrorReason(ErrorCode);
    return ::strerror_l(ErrorCode, user);
}

void AdviseHugePages(void* P, std::size_t Size) noexcept {
    (void)::madvise(P, Size, MADV_HUGEPAGE);
}

} // namespace native

bool FileExists(const AnsiString& FileName) {
    if (FileName.empty())
        return false;
    struct stat info {};
    if (Retried([&] { return ::stat(ToNativePath(FileName).c_str(), &info); }) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

TFileStamp FileStampOf(const AnsiString& FileName) {
    struct stat info {};
    if (FileName.empty() ||
        Retried([&] { return ::stat(ToNativePath(FileName).c_str(), &info); }) != 0)
        return TFileStamp();
    return StampFrom(info);
}

std::string ToNativePath(const AnsiString& FileName) {
    // The system calls would end the name at the NUL and reach another file.
    if (FileName.find('\0') != AnsiString::npos)
        throw EConvertError("A file name holding NUL has no form on this host.");
    return AnsiToUtf8(FileName);
}

AnsiString FromNativePath(std::string_view NativePath) {
    return Utf8ToAnsi(NativePath);
}

const TPathConventions& HostPaths() noexcept {
    return LinuxPaths;
}

AnsiString ExeFileName() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            throw Exception("The executable's path cannot be read.");
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        path.resize(path.size() * 2); // the result may have been cut short
    }
    try {
        return FromNativePath(path);
    } catch (const EConvertError&) {
        throw EConvertError("The executable's path cannot be held in code page 932.");
    }
}

} // namespace plimo
