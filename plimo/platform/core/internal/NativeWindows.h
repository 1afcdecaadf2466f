// What NativeWindows.cpp and SaveFileWindows.cpp share: paths as the system's wide strings, and
// a handle that closes itself.
// Inner working of the library on Windows: not installed, nothing of it exported.
#pragma once

#include "plimo/platform/core/Text.h"

#include <string>
#include <string_view>

#include <windows.h>

namespace plimo::native {

// The wide (UTF-16) form of a CP932 path, for the system's W calls. EConvertError for bytes that
// are not CP932 and for a NUL, which would end the name early and reach another file.
std::wstring WidePath(const AnsiString& FileName);
// A wide text as CP932. False when CP932 cannot hold it: never a substitute.
bool AnsiFromWide(std::wstring_view Wide, AnsiString& Out);

class THandle {
public:
    explicit THandle(HANDLE H = INVALID_HANDLE_VALUE) noexcept : FHandle(H) {}
    ~THandle() { Reset(); }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const noexcept { return FHandle; }
    bool Valid() const noexcept { return FHandle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE H = INVALID_HANDLE_VALUE) noexcept {
        if (Valid())
            ::CloseHandle(FHandle);
        FHandle = H;
    }
    HANDLE Release() noexcept {
        HANDLE h = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE FHandle;
};

// Tries again a call that another program's brief hold on a file refused (a save's hold, a
// load's read): a hold lasts a moment, but on a busy machine its holder may wait far longer for
// a processor. Up to about a second, a millisecond at a time at first.
class TBriefHolds {
public:
    // Waits a little and answers true; false once the second is up.
    bool WaitAgain() noexcept {
        if (::GetTickCount64() - FStart >= 1000)
            return false;
        ::Sleep(++FTries < 20 ? 1 : 10);
        return true;
    }

private:
    ULONGLONG FStart = ::GetTickCount64();
    int FTries = 0;
};

} // namespace plimo::native
