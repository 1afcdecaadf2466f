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
    for (const TIdentValue<T>& V : Values)
        if (SameText(V.Ident, Name))
            return &V.Value;
    return nullptr;
}

// The value of an identifier among Values; raises naming it when it is none of them.
template <class T, std::size_t N>
T IdentValue(const TFormValue& Value, const TIdentValue<T> (&Values)[N]) {
    const AnsiString& Name = Ident(Value);
    if (const T* Found = FindIdent(Name, Values))
        return *Found;
    std::string_view Idents[N];
    for (std::size_t I = 0; I < N; ++I)
        Idents[I] = Values[I].Ident;
    FailIdent(Name, Idents);
}

// The values of a set's members, in the order written; raises naming the first member that is
// none of Values, or with What expected when the value is no set.
template <class T, std::size_t N>
std::vector<T> SetValues(const TFormValue& Value, const TIdentValue<T> (&Values)[N],
                         std::string_view What) {
    if (Value.Kind != TFormValue::TKind::Set)
        Fail(What);
    std::vector<T> Result;
    for (const AnsiString& Item : Value.Items) {
        TFormValue Member;
        Member.Kind = TFormValue::TKind::Ident;
        Member.Text = Item;
        Result.push_back(IdentValue(Member, Values));
    }
    return Result;
}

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
                T& Instance = As<T>(I);
                Instance.*Field =
                    Handler<std::remove_reference_t<decltype(Instance.*Field)>>(Root, V);
            }};
}

inline std::vector<TPropInfo> operator+(std::vector<TPropInfo> A, std::vector<TPropInfo> B) {
    for (TPropInfo& P : B)
        A.push_back(std::move(P));
    return A;
}

} // namespace published

} // namespace plimo
