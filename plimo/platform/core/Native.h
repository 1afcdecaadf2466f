// What the portable sources ask of the operating system: the code page conversions, reading a
// file whole, a save's writes and memory advice. NativeLinux.cpp and NativeWindows.cpp implement
// it with the public file routines of SysUtils.h and AppBase.h; SaveFile.cpp and
// SaveFileWindows.cpp the save itself.
// Inner working of the library: not installed, nothing of it exported.
#pragma once

#include "plimo/platform/core/SaveFile.h"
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

// A file opened for reading it once, whole; writing by others is denied where the system can.
class TReadFile {
public:
    // EFOpenError naming FileName when it cannot be opened for reading or is a folder.
    explicit TReadFile(const AnsiString& FileName);
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    // The size the file reports, 0 when it reports none: a first guess only.
    std::size_t SizeHint() const noexcept { return FSizeHint; }
    // Up to N bytes into P; 0 at the end. EFOpenError when the read fails.
    std::size_t Read(char* P, std::size_t N);

private:
    AnsiString FFileName;
    std::intptr_t FHandle = -1;
    std::size_t FSizeHint = 0;
};

// Writes all N bytes at P into the new file of a save (SaveFile.cpp, SaveFileWindows.cpp). False
// with the system's reason in Error when one write fails.
bool WriteAll(TSaveFile::TState& S, const char* P, std::size_t N, int& Error) noexcept;
// The system's reason for writing to a save that was never opened.
int NotOpenError() noexcept;

// The system's text for an error number that a failed call left (errno on Linux, GetLastError on
// Windows), for what() of the error it raised.
std::string ErrorReason(int ErrorCode);

// Asks for huge pages under a block of Size bytes at P, where the system has them.
void AdviseHugePages(void* P, std::size_t Size) noexcept;

} // namespace plimo::native
