// The platform's messages and the safe formatting that puts names and numbers into them.
#pragma once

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

} // namespace plimo
