// Any value read as a font-style set never fails and holds exactly the members whose names occur
// in it; writing a set and reading it back gives the same set.
#include "FuzzCheck.h"
#include "plimo/store/Param.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace plimo;

namespace {

constexpr TFontStyle kStyles[] = {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline,
                                  TFontStyle::fsStrikeOut};
constexpr std::string_view kNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

TFontStyles ModelRead(std::string_view Value) {
    TFontStyles styles;
    for (std::size_t i = 0; i < 4; ++i)
        if (Value.find(kNames[i]) != std::string_view::npos)
            styles.Include(kStyles[i]);
    return styles;
}

std::string ModelWrite(TFontStyles Styles) {
    std::string text = "[";
    for (std::size_t i = 0; i < 4; ++i) {
        if (!Styles.Contains(kStyles[i]))
            continue;
        if (text.size() > 1)
            text += ",";
        text += kNames[i];
    }
    return text + "]";
}

void CheckRoundTrip(TParameter& Store, TFontStyles Styles) {
    Store.WriteFontStyles("Style", Styles);
    FUZZ_CHECK(Store.Strings(0) == "Style=" + ModelWrite(Styles), "wrong text for the set");
    FUZZ_CHECK(Store.ReadFontStyles("STYLE") == Styles, "the set does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::string_view input(reinterpret_cast<const char*>(Data), Size);
    // A line of the file cannot hold CR, LF or NUL: the value is what comes before them.
    std::string_view value = input.substr(0, input.find_first_of(std::string_view("\r\n\0", 3)));

    TParameter store(nullptr);
    store.Add("style=" + std::string(value));
    if (value.empty()) {
        // Nothing after "=" counts as a missing entry.
        bool missing = false;
        try {
            store.ReadFontStyles("Style");
        } catch (const EValueName&) {
            missing = true;
        }
        FUZZ_CHECK(missing, "an empty value read as a set");
    } else {
        TFontStyles read = store.ReadFontStyles("Style");
        TFontStyles expected = value == "\x1A" ? TFontStyles() : ModelRead(value);
        if (!(read == expected))
            fuzz::Dump("value", value);
        FUZZ_CHECK(read == expected, "wrong members");
        CheckRoundTrip(store, read);
    }

    // Every one of the sixteen sets, picked by the first byte.
    TFontStyles picked;
    unsigned bits = Size > 0 ? Data[0] : 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (bits & (1u << i))
            picked.Include(kStyles[i]);
    CheckRoundTrip(store, picked);
    FUZZ_CHECK(store.GetCount() == 1, "the write did not replace the entry in place");
    return 0;
}
