// What NativeWindows.cpp and SaveFileWindows.cpp share: paths as the system's wide strings.
// Inner working of the library on Windows: not installed, nothing of it exported.
#pragma once

#include "plimo/platform/core/Text.h"

#include <string>
#include <string_view>

namespace plimo::native {

// The wide (UTF-16) form of a CP932 path, for the system's W calls. EConvertError for bytes that
// are not CP932 and for a NUL, which would end the name early and reach another file.
std::wstring WidePath(const AnsiString& FileName);
// A wide text as CP932. False when CP932 cannot hold it: never a substitute.
bool AnsiFromWide(std::wstring_view Wide, AnsiString& Out);

} // namespace plimo::native
