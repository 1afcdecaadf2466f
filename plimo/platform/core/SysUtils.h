// Safe message formatting, integer conversion, file routines and the path rules, over a
// conventions value so that both Windows and Linux rules can be tested.
#pragma once

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/Text.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace plimo {

// The platform's messages, in CP932.
PLIMO_API const AnsiString& SInvalidInteger(); // "'%s' は整数ではありません"
PLIMO_API const AnsiString& SListIndexError(); // "リストのインデックスが範囲を超えています (%d)"
PLIMO_API const AnsiString& SFOpenError();   // "ファイル %s は開けません"
PLIMO_API const AnsiString& SFCreateError(); // "ファイル %s を作成できません"
PLIMO_API const AnsiString& SWriteError();   // "ストリームへの書き込みエラー"

// Replaces each %s and %d of Format, in order, by the next argument; "%%" is "%". The format is
// always the program's own text: names and paths go in as arguments, never as the format.
using TFormatArg = std::variant<std::string_view, std::int64_t>;
PLIMO_API AnsiString Format(std::string_view Format, std::initializer_list<TFormatArg> Args);

// Whether A and B are the same identifier: equal bytes, ASCII letters in either case.
PLIMO_API bool SameText(std::string_view A, std::string_view B) noexcept;

// Text to integer: blanks (0x20) first, then decimal with an optional sign, or hexadecimal after
// "$", "x", "X", "0x" or "0X" up to FFFFFFFF taken as signed 32 bits. Else EConvertError.
PLIMO_API std::int32_t StrToInt(std::string_view S);
PLIMO_API bool TryStrToInt(std::string_view S, std::int32_t& Value) noexcept;
PLIMO_API AnsiString IntToStr(std::int64_t Value);

// True for an existing file (through symbolic links), false for a folder or nothing. Raises
// EConvertError for a name that has no native form, rather than answer "no such file".
PLIMO_API bool FileExists(const AnsiString& FileName);

// What tells one state of a file from another: which file it is, its size, and its modification
// and change times (the change time no program can set back). Two missing files have equal
// stamps.
struct TFileStamp {
    bool Exists = false;
    bool Regular = false; // a file, not a folder or a device: what FileExists asks
    std::uint64_t Device = 0, Inode = 0;
    std::int64_t Size = 0, ModifiedSeconds = 0, ModifiedNanoseconds = 0;
    std::int64_t ChangedSeconds = 0, ChangedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
};
// The stamp of what FileName names now (through symbolic links); Exists is false when it cannot
// be examined. Raises EConvertError for a name that has no native form.
PLIMO_API TFileStamp FileStampOf(const AnsiString& FileName);

// The host's file-name bytes of a CP932 path (UTF-8 on Linux, the ANSI code page on Windows).
// Raises EConvertError for bytes that are not CP932, for a NUL, and on Windows for a name that
// the ANSI code page cannot hold.
PLIMO_API std::string ToNativePath(const AnsiString& FileName);
// A host path as CP932. Raises EConvertError when CP932 cannot hold it.
PLIMO_API AnsiString FromNativePath(std::string_view NativePath);

// Path conventions: the delimiter bytes that end a folder, and the separator that joins.
struct TPathConventions {
    std::string_view Delimiters;
    char Separator;
};
// Exported, so that a program and a shared library see one object of each.
PLIMO_API inline constexpr TPathConventions WindowsPaths{"\\:", '\\'};
PLIMO_API inline constexpr TPathConventions LinuxPaths{"/", '/'};
PLIMO_API const TPathConventions& HostPaths() noexcept;

// The folder of Path: up to its last delimiter, without a final separator unless that is the
// first byte or follows another delimiter. Empty when Path has no delimiter.
PLIMO_API AnsiString DefaultFolder(std::string_view Path, const TPathConventions& C = HostPaths());
// The file part of Path without its last extension, plus ".ini".
PLIMO_API AnsiString DefaultFileName(std::string_view Path,
                                     const TPathConventions& C = HostPaths());
// Dir and FileName joined by the separator unless Dir's last byte already is one; empty when
// either is empty. Looks at the last byte alone, trail byte or not.
PLIMO_API AnsiString JoinPath(std::string_view Dir, std::string_view FileName,
                              const TPathConventions& C = HostPaths());

} // namespace plimo
