/*
 * Splits and joins paths by byte position, with the delimiters and separator taken from the
 * conventions passed in. DefaultFolder and DefaultFileName take the two halves of one path, and
 * JoinPath puts such halves together.
 */
#include "plimo/platform/core/Paths.h"

#include "plimo/platform/core/internal/PathParts.h"

namespace plimo {

AnsiString DefaultFolder(std::string_view Path, const TPathConventions& C) {
    std::size_t last = LastDelimiter(C.Delimiters, Path);
    if (last == std::string_view::npos)
        return {};
    // A root ("C:\", "/") or the second of two delimiters ("\\", "//") keeps its separator.
    bool keepSeparator = Path[last] != C.Separator || last == 0 ||
                         (ByteType(Path, last - 1) != TMbcsByteType::mbTrailByte &&
                          C.Delimiters.find(Path[last - 1]) != std::string_view::npos);
    // "C:\dir\a.txt" gives "C:\dir", but "C:a.txt" gives "C:", because a colon is not the
    // separator and so stays.
    return AnsiString(Path.substr(0, keepSeparator ? last + 1 : last));
}

AnsiString DefaultFileName(std::string_view Path, const TPathConventions& C) {
    std::string_view file = FilePart(Path, C);
    std::size_t dot = LastDelimiter(".", file);
    // Only the last dot counts: "a.tar.gz" becomes "a.tar.ini", and a name without a dot just
    // gains ".ini".
    if (dot != std::string_view::npos)
        file = file.substr(0, dot);
    return AnsiString(file) + ".ini";
}

AnsiString JoinPath(std::string_view Dir, std::string_view FileName, const TPathConventions& C) {
    if (Dir.empty() || FileName.empty())
        return {};
    AnsiString result(Dir);
    if (Dir.back() != C.Separator)
        result.push_back(C.Separator);
    result.append(FileName);
    return result;
}

} // namespace plimo
