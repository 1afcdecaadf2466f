/*
 * Supplies error message templates, a small formatter for them, and integer and path helpers.
 * Format walks a template from left to right and hands each argument to AppendArg, which turns
 * numbers into text through IntToStr. StrToInt and TryStrToInt share ParseInt and differ in how
 * they report failure: StrToInt throws with a formatted message, TryStrToInt returns false. The
 * path helpers take their delimiters and separator from the caller.
 */
#include "plimo/platform/core/SysUtils.h"

#include <string>

namespace plimo {

const AnsiString& SInvalidInteger() {
    return SJIS("'%s' は整数ではありません");
}
const AnsiString& SListIndexError() {
    return SJIS("リストのインデックスが範囲を超えています (%d)");
}
const AnsiString& SFOpenError() {
    return SJIS("ファイル %s は開けません");
}
const AnsiString& SFCreateError() {
    return SJIS("ファイル %s を作成できません");
}
const AnsiString& SWriteError() {
    return SJIS("ストリームへの書き込みエラー");
}

namespace {

// The argument's own type decides how it is written, not the directive's letter, so "%d" with a
// text argument inserts the text.
void AppendArg(AnsiString& Out, const TFormatArg& Arg) {
    if (const auto* text = std::get_if<std::string_view>(&Arg))
        Out.append(*text);
    else
        Out.append(IntToStr(std::get<std::int64_t>(Arg)));
}

} // namespace

AnsiString Format(std::string_view Format, std::initializer_list<TFormatArg> Args) {
    AnsiString result;
    result.reserve(Format.size());
    auto next = Args.begin();
    std::size_t i = 0;
    while (i < Format.size()) {
        char c = Format[i];
        // A "%" that ends the template has no letter after it and is copied as it stands.
        if (c != '%' || i + 1 >= Format.size()) {
            result.push_back(c);
            ++i;
            continue;
        }
        char spec = Format[i + 1];
        if (spec == '%') {
            result.push_back('%');
        } else if ((spec == 's' || spec == 'd') && next != Args.end()) {
            // Arguments are copied as they are: a "%s" inside one is never expanded.
            AppendArg(result, *next++);
        } else {
            // Unknown directives and those without an argument stay as written.
            result.append(Format.substr(i, 2));
        }
        i += 2;
    }
    return result;
}

namespace {

int HexDigit(char C) noexcept {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// Value is written only on success, so a failed parse leaves the caller's number alone. Leading
// spaces are skipped; a trailing one fails as a non-digit.
bool ParseInt(std::string_view S, std::int32_t& Value) noexcept {
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    std::string_view rest = S.substr(i);
    if (rest.empty())
        return false;

    bool hex = false;
    // The prefix is looked for before any sign, so "-$10" fails: after the "-", "$" is no decimal
    // digit.
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (hex) {
        if (rest.empty())
            return false;
        std::uint64_t v = 0;
        for (char c : rest) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<std::uint64_t>(d);
            // Checking after each digit keeps v far below the 64-bit limit, however long the
            // input.
            if (v > 0xFFFFFFFFu)
                return false;
        }
        // Hex gives the 32 bits themselves: "$FFFFFFFF" becomes -1.
        Value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return true;
    }

    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty())
        return false;
    std::int64_t v = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // The sign is applied after the loop, so 2147483648 must pass here for "-2147483648" to
        // parse; without a minus, the later check refuses it.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

std::int32_t StrToInt(std::string_view S) {
    std::int32_t value = 0;
    if (!ParseInt(S, value))
        throw EConvertError(plimo::Format(SInvalidInteger(), {S}),
                            TWhat{"'" + AnsiToUtf8Shown(S) + "' is not an integer."});
    return value;
}

bool TryStrToInt(std::string_view S, std::int32_t& Value) noexcept {
    return ParseInt(S, Value);
}

AnsiString IntToStr(std::int64_t Value) {
    return std::to_string(Value);
}

AnsiString DefaultFolder(std::string_view Path, const TPathConventions& C) {
    std::size_t last = LastDelimiter(C.Delimiters, Path);
    if (last == std::string_view::npos)
        return {};
    // A root ("C:\", "/") or the second of two delimiters ("\\", "//") keeps its separator.
    bool keepSeparator = Path[last] != C.Separator || last == 0 ||
                         (ByteType(Path, last - 1) != TMbcsByteType::mbTrailByte &&
                          C.Delimiters.find(Path[last - 1]) != std::string_view::npos);
    return AnsiString(Path.substr(0, keepSeparator ? last + 1 : last));
}

// Only a dot in the file part counts, and only the last: "a.b.txt" gives "a.b.ini", and a name
// without one just gains ".ini".
AnsiString DefaultFileName(std::string_view Path, const TPathConventions& C) {
    std::size_t last = LastDelimiter(C.Delimiters, Path);
    std::string_view file = last == std::string_view::npos ? Path : Path.substr(last + 1);
    std::size_t dot = LastDelimiter(".", file);
    if (dot != std::string_view::npos)
        file = file.substr(0, dot);
    return AnsiString(file) + ".ini";
}

// An empty part gives an empty result, not the other part alone.
AnsiString JoinPath(std::string_view Dir, std::string_view FileName, const TPathConventions& C) {
    if (Dir.empty() || FileName.empty())
        return {};
    AnsiString result(Dir);
    if (Dir.back() != C.Separator)
        result.push_back(C.Separator);
    result.append(FileName);
    return result;
}

bool SameText(std::string_view A, std::string_view B) noexcept {
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    return true;
}

} // namespace plimo
