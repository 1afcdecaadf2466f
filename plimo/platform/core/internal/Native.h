// What the portable sources ask of the operating system: the code page conversions, reading a
// file and its stamp, random bytes, error numbers and memory advice. NativeLinux.cpp and
// NativeWindows.cpp implement it with the public file routines of Files.h and AppBase.h;
// what the save asks besides stands in SaveFileNative.h. Inner working of the library: not
// installed, nothing of it exported.
#pragma once

#include "plimo/platform/core/FileStamp.h"
#include "plimo/platform/core/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plimo::native {

// UTF-8 to CP932 and back into Out. False when In holds what the target cannot take, or the
// conversion would substitute a look-alike; EConvertError when the system has no conversion.
bool Cp932FromUtf8(std::string_view In, std::string& Out);
bool Utf8FromCp932(std::string_view In, std::string& Out);

// A regular file opened for reading, without blocking on what is no regular file.
class TReadFile {
public:
    TReadFile() = default;
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    enum class TOpen { Opened, NoFile, Failed };
    // Opens the regular file FileName names; writing by others is denied where the system can
    // (on Windows, which also waits up to about a second for a save that holds the file a moment).
    // NoFile when it names nothing, a folder, a FIFO or a device; Failed, with Error(), when it
    // names a file that cannot be opened. EConvertError for a name with no native form.
    TOpen Open(const AnsiString& FileName);
    // The system's reason for the last failure of Open or Stamp.
    int Error() const noexcept { return FError; }
    // The open file's stamp; false, with Error(), when it cannot be examined.
    bool Stamp(TFileStamp& Stamp) noexcept;
    // Up to N bytes into P; 0 at the end. EFOpenError naming the file when the read fails.
    std::size_t Read(char* P, std::size_t N);
    // The system's handle (a descriptor on Linux, a HANDLE on Windows), for StampOfHandle and
    // ReadAt.
    std::intptr_t Handle() const noexcept { return FHandle; }

private:
    AnsiString FFileName;
    std::intptr_t FHandle = -1;
    int FError = 0;
};

// The stamp of an open file (a descriptor on Linux, a HANDLE on Windows); false when it cannot
// be examined.
bool StampOfHandle(std::intptr_t Handle, TFileStamp& Stamp) noexcept;
// Up to N bytes of an open file from Offset into P, without moving its offset: Got 0 at the
// end; false when the read fails.
bool ReadAt(std::intptr_t Handle, std::uint64_t Offset, char* P, std::size_t N,
            std::size_t& Got) noexcept;
// Whether the file was changed (its change time on Linux, its last write time on Windows) less
// than Seconds ago by the system's clock.
bool ChangedWithin(const TFileStamp& Stamp, std::int64_t Seconds) noexcept;
// A moment by the clock that the system stamps files with: on Linux the coarse real-time clock,
// which advances a tick at a time as the stamps do.
struct TFileClock {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
};
TFileClock FileClockNow() noexcept;
// Whether the open file's file system stamps it by this machine's clock (FileClockNow), finer
// than a second, as Stamp shows: a change then takes the clock's time, so no change from a
// moment on can keep a stamp from before it. False wherever that cannot be told (another
// machine's clock, a coarse file system, Windows).
bool StampsByThisClock(std::intptr_t Handle, const TFileStamp& Stamp) noexcept;

// N random bytes from the system's generator; false when it has none.
bool RandomBytes(void* P, std::size_t N) noexcept;
// The running process's number.
std::uint64_t ProcessId() noexcept;

// The system's error numbers for a file that is not there, a name that has no native form, a
// file that never held still while it was read, and one too big for the memory at hand.
int NoFileError() noexcept;
int BadNameError() noexcept;
int BusyError() noexcept;
int NoMemoryError() noexcept;

// The system's reason for writing to a save that was never opened.
int NotOpenError() noexcept;

// The system's text for an error number that a failed call left (errno on Linux, GetLastError on
// Windows), for what() of the error it raised.
std::string ErrorReason(int ErrorCode);
// The same in English, whatever the user's language; "error N" where the system has no words.
std::string ErrorReasonInEnglish(int ErrorCode);
// Why FileName's owner is the reason for the error, in English, or empty: the file belongs to
// another user, whose file a save would make the saver's.
std::string OwnershipReason(std::string_view FileName, int ErrorCode);
// The same text in UTF-8 in the user's language (on Linux that of the environment's LC_ALL,
// LC_MESSAGES or LANG), for what a person reads; ErrorReason's where the system has none.
std::string UserErrorReason(int ErrorCode);

// Asks for huge pages under a block of Size bytes at P, where the system has them.
void AdviseHugePages(void* P, std::size_t Size) noexcept;

} // namespace plimo::native
