// Helpers for the published properties of the window's classes: reading a form-description
// value as the kind a property expects, and the writers that many classes share.
#pragma once

#include "plimo/platform/core/Classes.h"
#include "plimo/platform/core/FormReader.h"
#include "plimo/platform/ui/Graphics.h"

#include <any>
#include <string>
#include <string_view>
#include <vector>

namespace published {

// Raises the error of a value of the wrong kind; the reader adds the line and the property.
[[noreturn]] void Fail(std::string_view What);

int Integer(const TFormValue& Value);
AnsiString String(const TFormValue& Value);
bool Boolean(const TFormValue& Value);
TColor Color(const TFormValue& Value);
TFontCharset Charset(const TFormValue& Value);
TFontStyles Styles(const TFormValue& Value);
const AnsiString& Ident(const TFormValue& Value);

// The component a writer was given, as the class that published the property.
template <class T> T& As(TComponent& Instance) {
    T* P = dynamic_cast<T*>(&Instance);
    if (!P)
        throw Exception("A property was set on a component of another class");
    return *P;
}

// Root's handler Name as the event type E; raises Exception naming the handler when Root has
// none of that name or it is of another type.
template <class E> E Handler(TComponent& Root, const TFormValue& Value) {
    const AnsiString& Name = Ident(Value);
    std::any Method = Root.MethodAddress(Name);
    if (!Method.has_value())
        throw Exception(
            Format("The handler %s is not a method of %s",
                   {std::string_view(Name), std::string_view(Root.ClassInfo().Name())}));
    if (const E* Event = std::any_cast<E>(&Method))
        return *Event;
    throw Exception(
        Format("The handler %s does not fit the event it is bound to", {std::string_view(Name)}));
}

// Writers of Font.Name, Font.Height, ... for any class T with GetFont().
template <class T> std::vector<TPropInfo> FontProperties() {
    return {
        {"Font.Charset", [](TComponent& I, const TFormValue& V,
                            TComponent&) { As<T>(I).GetFont().SetCharset(Charset(V)); }},
        {"Font.Color", [](TComponent& I, const TFormValue& V,
                          TComponent&) { As<T>(I).GetFont().SetColor(Color(V)); }},
        {"Font.Height", [](TComponent& I, const TFormValue& V,
                           TComponent&) { As<T>(I).GetFont().SetHeight(Integer(V)); }},
        {"Font.Name", [](TComponent& I, const TFormValue& V,
                         TComponent&) { As<T>(I).GetFont().SetName(String(V)); }},
        {"Font.Style", [](TComponent& I, const TFormValue& V,
                          TComponent&) { As<T>(I).GetFont().SetStyle(Styles(V)); }},
        {"Font.Size", [](TComponent& I, const TFormValue& V,
                         TComponent&) { As<T>(I).GetFont().SetSize(Integer(V)); }},
    };
}

inline std::vector<TPropInfo> operator+(std::vector<TPropInfo> A, std::vector<TPropInfo> B) {
    for (TPropInfo& P : B)
        A.push_back(std::move(P));
    return A;
}

} // namespace published
