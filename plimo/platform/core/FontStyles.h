// TFontStyles: the set of font styles, shared by the store and the window's fonts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace plimo {

enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// Every style, in the order in which a set of them is written.
inline constexpr TFontStyle AllFontStyles[] = {TFontStyle::fsBold, TFontStyle::fsItalic,
                                               TFontStyle::fsUnderline, TFontStyle::fsStrikeOut};
// Each style's name, by the style's ordinal: the order in which a set of them is written
// ("[fsBold,fsItalic]").
inline constexpr std::string_view FontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline",
                                                      "fsStrikeOut"};
inline constexpr std::string_view FontStyleName(TFontStyle S) {
    return FontStyleNames[static_cast<std::uint8_t>(S)];
}

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) {
        for (TFontStyle s : Styles)
            FBits |= Bit(s);
    }
    constexpr bool Contains(TFontStyle S) const { return (FBits & Bit(S)) != 0; }
    constexpr void Include(TFontStyle S) { FBits |= Bit(S); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    static constexpr std::uint8_t Bit(TFontStyle S) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(S));
    }
    std::uint8_t FBits = 0;
};

} // namespace plimo
