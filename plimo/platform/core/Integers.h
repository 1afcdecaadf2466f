// Integers to text and back, as the parameter file and the form descriptions write them.
#pragma once

#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/Text.h"

#include <cstdint>
#include <string_view>

namespace plimo {

// Text to integer: blanks (0x20) first, then decimal with an optional sign, or hexadecimal after
// "$", "x", "X", "0x" or "0X" up to FFFFFFFF taken as signed 32 bits. Else EConvertError.
PLIMO_API std::int32_t StrToInt(std::string_view S);
PLIMO_API bool TryStrToInt(std::string_view S, std::int32_t& Value) noexcept;
PLIMO_API AnsiString IntToStr(std::int64_t Value);

} // namespace plimo
