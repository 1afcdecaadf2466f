/*
 * Supplies the message texts in CP932 and fills them in one pass from left to right: Format copies
 * plain bytes and passes each argument that a directive takes to AppendArg.
 */
#include "plimo/platform/core/Messages.h"

#include "plimo/platform/core/Integers.h"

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

// The argument's type picks the conversion, not the directive's letter: %s given the integer 7
// appends "7".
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
        // Testing single bytes works in CP932, whose trail bytes start at 0x40, above '%' (0x25).
        // A '%' that ends the format is copied as it is.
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
        // Both bytes are consumed in every case, so "%5d" yields "%5", then a plain "d", and takes
        // no argument.
        i += 2;
    }
    return result;
}

} // namespace plimo
