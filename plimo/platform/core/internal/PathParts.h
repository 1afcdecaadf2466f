// The parts a path splits into by the path rules (Paths.h), for the rules themselves and for the
// store's binding to a path. Part of the libraries' inner working.
#pragma once

#include "plimo/platform/core/Paths.h"
#include "plimo/platform/core/Text.h"

#include <string_view>

namespace plimo {

// The file part of Path: what follows its last delimiter, all of Path when it has none.
inline std::string_view FilePart(std::string_view Path, const TPathConventions& C) noexcept {
    std::size_t last = LastDelimiter(C.Delimiters, Path);
    return last == std::string_view::npos ? Path : Path.substr(last + 1);
}

} // namespace plimo
