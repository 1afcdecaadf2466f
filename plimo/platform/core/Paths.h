// The path rules: a path's folder, the parameter file's default name, and their join, over a
// conventions value so that both Windows and Linux rules can be tested.
#pragma once

#include "plimo/platform/core/Text.h"

#include <string_view>

namespace plimo {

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
