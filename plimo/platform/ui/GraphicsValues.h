// The published values of the graphics types (colours, character sets, font styles), beside the
// core's own in the same namespace, and the font properties that many classes share.
#pragma once

#include "plimo/platform/core/Published.h"
#include "plimo/platform/ui/Graphics.h"

#include <string>
#include <vector>

namespace plimo {

namespace published {

TColor Color(const TFormValue& Value);
TFontCharset Charset(const TFormValue& Value);
TFontStyles Styles(const TFormValue& Value);

// A property of the font of the class T: FontProp<TControl, &TFont::SetName>("Font.Name", String).
template <class T, auto Set, class TRead> TPropInfo FontProp(std::string Name, TRead Read) {
    return {std::move(Name), [Read](TComponent& I, const TFormValue& V, TComponent&) {
                std::invoke(Set, As<T>(I).GetFont(), Read(V));
            }};
}

// Font.Name, Font.Height, ... for any class T with GetFont().
template <class T> std::vector<TPropInfo> FontProperties() {
    return {
        FontProp<T, &TFont::SetCharset>("Font.Charset", Charset),
        FontProp<T, &TFont::SetColor>("Font.Color", Color),
        FontProp<T, &TFont::SetHeight>("Font.Height", Integer),
        FontProp<T, &TFont::SetName>("Font.Name", String),
        FontProp<T, &TFont::SetStyle>("Font.Style", Styles),
        FontProp<T, &TFont::SetSize>("Font.Size", Integer),
    };
}

} // namespace published

} // namespace plimo
