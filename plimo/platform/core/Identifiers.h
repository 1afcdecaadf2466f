// How names of classes, properties and values are compared.
#pragma once

#include "plimo/platform/core/Export.h"

#include <string_view>

namespace plimo {

// Whether A and B are the same identifier: equal bytes, ASCII letters in either case.
PLIMO_API bool SameText(std::string_view A, std::string_view B) noexcept;

} // namespace plimo
