// Published properties without Qt: reading a form-description value as the kind a property
// takes, identifiers by name, and the writers that hand a value to a component's setter.
#pragma once

#include "plimo/platform/core/Classes.h"

#include <any>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plimo {

namespace published {

// Raises the error of a value of the wrong kind; the reader adds the line and the property.
[[noreturn]] PLIMO_API void Fail(std::string_view What);

// A 32-bit integer; a string; an identifier; True or False, in any letter case.
PLIMO_API int Integer(const TFormValue& Value);
PLIMO_API AnsiString String(const TFormValue& Value);
PLIMO_API const AnsiString& Ident(const TFormValue& Value);
PLIMO_API bool Boolean(const TFormValue& Value);

// An identifier a property takes and what it stands for.
template <class T> struct TIdentValue {
    std::string_view Ident;
    T Value;
};

// Raises the error of Name, which is none of Idents; the message lists them.
[[noreturn]] PLIMO_API void FailIdent(std::string_view Name,
                                      std::span<const std::string_view> Idents);

// What Name stands for among Values, ASCII letter case ignored; nullptr when it is none.
template <class T, std::size_t N>
const T* FindIdent(std::string_view Name, const TIdentValue<T> (&Values)[N]) noexcept {
    for (const TIdentValue<T>& v : Values)
        if (SameText(v.Ident, Name))
            return &v.Value;
    return nullptr;
}

// The value of an identifier among Values; raises naming it when it is none of them.
template <class T, std::size_t N>
T IdentValue(const TFormValue& Value, const TIdentValue<T> (&Values)[N]) {
    const AnsiString& name = Ident(Value);
    if (const T* found = FindIdent(name, Values))
        return *found;
    std::string_view idents[N];
    for (std::size_t i = 0; i < N; ++i)
        idents[i] = Values[i].Ident;
    FailIdent(name, idents);
}

// The values of a set's members, in the order written; raises naming the first member that is
// none of Values, or with What expected when the value is no set.
template <class T, std::size_t N>
std::vector<T> SetValues(const TFormValue& Value, const TIdentValue<T> (&Values)[N],
                         std::string_view What) {
    if (Value.Kind != TFormValue::TKind::Set)
        Fail(What);
    std::vector<T> result;
    for (const AnsiString& item : Value.Items) {
        TFormValue member;
        member.Kind = TFormValue::TKind::Ident;
        member.Text = item;
        result.push_back(IdentValue(member, Values));
    }
    return result;
}

// The component a writer was given, as the class that published the property.
template <class T> T& As(TComponent& Instance) {
    T* p = dynamic_cast<T*>(&Instance);
    if (!p)
        throw Exception("A property was set on a component of another class");
    return *p;
}

// Root's handler Name as the event type E; raises Exception naming the handler when Root has
// none of that name or it is of another type.
template <class E> E Handler(TComponent& Root, const TFormValue& Value) {
    const AnsiString& name = Ident(Value);
    std::any method = Root.MethodAddress(name);
    if (!method.has_value())
        throw Exception(
            Format("The handler %s is not a method of %s",
                   {std::string_view(name), std::string_view(Root.ClassInfo().Name())}));
    if (const E* event = std::any_cast<E>(&method))
        return *event;
    throw Exception(
        Format("The handler %s does not fit the event it is bound to", {std::string_view(name)}));
}

template <class M> struct TMemberOf;
template <class C, class R, class A> struct TMemberOf<R (C::*)(A)> { using Class = C; };
template <class C, class R, class A> struct TMemberOf<R (C::*)(A) noexcept> { using Class = C; };
template <class C, class F> struct TMemberOf<F C::*> { using Class = C; };

// A property whose value Read takes from the description and Set, a setter of the class that
// publishes it, receives: Prop<&TControl::SetLeft>("Left", Integer).
template <auto Set, class TRead> TPropInfo Prop(std::string Name, TRead Read) {
    using T = typename TMemberOf<decltype(Set)>::Class;
    return {std::move(Name), [Read](TComponent& I, const TFormValue& V, TComponent&) {
                std::invoke(Set, As<T>(I), Read(V));
            }};
}

// An event bound by name to Root's handler: Event<&TButton::OnClick>("OnClick").
template <auto Field> TPropInfo Event(std::string Name) {
    using T = typename TMemberOf<decltype(Field)>::Class;
    return {std::move(Name), [](TComponent& I, const TFormValue& V, TComponent& Root) {
                T& instance = As<T>(I);
                instance.*Field =
                    Handler<std::remove_reference_t<decltype(instance.*Field)>>(Root, V);
            }};
}

inline std::vector<TPropInfo> operator+(std::vector<TPropInfo> A, std::vector<TPropInfo> B) {
    for (TPropInfo& p : B)
        A.push_back(std::move(p));
    return A;
}

} // namespace published

} // namespace plimo
