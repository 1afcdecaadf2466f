// Files by their CP932 names: whether one exists, its stamp, and the host's form of its name.
#pragma once

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/FileStamp.h"
#include "plimo/platform/core/Text.h"

#include <string>
#include <string_view>

namespace plimo {

// True for an existing file (through symbolic links), false for a folder or nothing. Raises
// EConvertError for a name that has no native form, rather than answer "no such file".
PLIMO_API bool FileExists(const AnsiString& FileName);

// The stamp of what FileName names now (through symbolic links); Exists is false when it cannot
// be examined. Raises EConvertError for a name that has no native form.
PLIMO_API TFileStamp FileStampOf(const AnsiString& FileName);

// The host's file-name bytes of a CP932 path (UTF-8 on Linux, the ANSI code page on Windows).
// Raises EConvertError for bytes that are not CP932, for a NUL, and on Windows for a name that
// the ANSI code page cannot hold.
PLIMO_API std::string ToNativePath(const AnsiString& FileName);
// A host path as CP932. Raises EConvertError when CP932 cannot hold it.
PLIMO_API AnsiString FromNativePath(std::string_view NativePath);

} // namespace plimo
