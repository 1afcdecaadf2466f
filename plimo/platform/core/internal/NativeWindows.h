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

} // namespace plimo::native
