// The operating system's part on Linux: iconv for the code page, POSIX calls for files, the
// kernel's /proc/self/exe for the executable's path.
#include "plimo/platform/core/Native.h"

#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/SysUtils.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

} // namespace

namespace native {

bool Cp932FromUtf8(std::string_view In, std::string& Out) {
    return ToAnsi().Convert(In, Out);
}

bool Utf8FromCp932(std::string_view In, std::string& Out) {
    return ToUtf8().Convert(In, Out);
}

TReadFile::TReadFile(const AnsiString& FileName) : FFileName(FileName) {
    std::string path;
    try {
        path = ToNativePath(FileName);
    } catch (const EConvertError&) {
        OpenFailed(FileName, EILSEQ);
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        OpenFailed(FileName, errno);
    FHandle = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        OpenFailed(FileName, errno);
    if (S_ISDIR(info.st_mode))
        OpenFailed(FileName, EISDIR);
    FSizeHint = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
}

TReadFile::~TReadFile() {
    if (FHandle >= 0)
        ::close(static_cast<int>(FHandle));
}

std::size_t TReadFile::Read(char* P, std::size_t N) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(FHandle), P, N);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            OpenFailed(FFileName, errno);
    }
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

void AdviseHugePages(void* P, std::size_t Size) noexcept {
    (void)::madvise(P, Size, MADV_HUGEPAGE);
}

} // namespace native

bool FileExists(const AnsiString& FileName) {
    if (FileName.empty())
        return false;
    struct stat info {};
    if (stat(ToNativePath(FileName).c_str(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

TFileStamp FileStampOf(const AnsiString& FileName) {
    TFileStamp stamp;
    struct stat info {};
    if (FileName.empty() || stat(ToNativePath(FileName).c_str(), &info) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Regular = S_ISREG(info.st_mode);
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.Size = info.st_size;
    stamp.ModifiedSeconds = info.st_mtim.tv_sec;
    stamp.ModifiedNanoseconds = info.st_mtim.tv_nsec;
    stamp.ChangedSeconds = info.st_ctim.tv_sec;
    stamp.ChangedNanoseconds = info.st_ctim.tv_nsec;
    return stamp;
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
