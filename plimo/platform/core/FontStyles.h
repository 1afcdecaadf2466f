// TFontStyles: the set of font styles, shared by the store and the window's fonts.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace plimo {

enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> Styles) {
        for (TFontStyle S : Styles)
            FBits |= Bit(S);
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
