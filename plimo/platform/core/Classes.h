// The component model: TObject, TComponent with owner and ownership, published properties and
// methods that a form description can reach by name.
#pragma once

#include "plimo/platform/core/SysUtils.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plimo {

class PLIMO_API TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;

// A value as a form description gives it.
struct TFormValue {
    enum class TKind { Integer, String, Ident, Set };
    TKind Kind = TKind::Integer;
    std::int64_t Integer = 0;
    AnsiString Text;               // String: CP932 bytes; Ident: the identifier
    std::vector<AnsiString> Items; // Set: the member identifiers
    int Line = 0;                  // where it stands in the description
};

// Sets a published property from a form-description value; raises Exception when the value has
// the wrong kind. Root is the component being read (the form), for binding handlers by name.
using TPropertyWriter =
    std::function<void(TComponent& Instance, const TFormValue& Value, TComponent& Root)>;

struct TPropInfo {
    std::string Name; // may be dotted, as "Font.Name"
    TPropertyWriter Write;
};

// Published class information: name, parent, factory and properties, found by name.
class PLIMO_API TClassInfo {
public:
    using TFactory = std::function<TComponent*(TComponent* Owner)>;
    TClassInfo(std::string Name, const TClassInfo* Parent, TFactory Create,
               std::vector<TPropInfo> Properties);
    const std::string& Name() const noexcept { return FName; }
    const TClassInfo* Parent() const noexcept { return FParent; }
    // Searches this class, then its parents; nullptr when none has it.
    const TPropInfo* FindProperty(std::string_view Name) const;
    bool InheritsFrom(const TClassInfo& Other) const noexcept;
    // A new instance owned by Owner; nullptr for a class without a factory.
    TComponent* Create(TComponent* Owner) const { return FCreate ? FCreate(Owner) : nullptr; }

private:
    std::string FName;
    const TClassInfo* FParent;
    TFactory FCreate;
    std::vector<TPropInfo> FProperties;
};

// The classes a form description may name.
PLIMO_API void RegisterClass(const TClassInfo& Info);
PLIMO_API const TClassInfo* FindClass(std::string_view Name);

// A component: owned by its owner, which frees it; frees what it owns, last created first.
class PLIMO_API TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return FOwner; }
    const AnsiString& Name() const noexcept { return FName; }
    void SetName(AnsiString Value) { FName = std::move(Value); }
    int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const {
        return FComponents.at(static_cast<std::size_t>(Index)); // a negative Index is out of range
    }
    TComponent* FindComponent(std::string_view Name) const;
    // Frees the owned components now, last created first. The destructor does it anyway; a
    // derived class calls it first when its components rely on its own members.
    void DestroyComponents() noexcept;

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }

    // A published handler of this component by name, as an event value (TNotifyEvent, ...)
    // bound to this instance; empty when there is none.
    virtual std::any MethodAddress(std::string_view Name);
    // The form reader's hooks. SetParentComponent: the object that encloses this one in the
    // description (a control's parent). SetPublishedField: Root's published field of that name
    // takes the component just created; false when Root has no such field; raises Exception
    // when the field is of another class; nullptr clears the field again (a failed read frees
    // the component). Loaded: every property has been set.
    virtual void SetParentComponent(TComponent* Parent) { (void)Parent; }
    virtual bool SetPublishedField(std::string_view Name, TComponent* Value) {
        (void)Name, (void)Value;
        return false;
    }
    virtual void Loaded() {}
    // True while the form reader reads the component's description; it ends just before
    // Loaded, or when the read fails. LoadingEnded: what waited for it can be done now.
    bool Loading() const noexcept { return FLoading; }
    void SetLoading(bool Value) {
        FLoading = Value;
        if (!Value)
            LoadingEnded();
    }

protected:
    virtual void LoadingEnded() {}

private:
    void InsertComponent(TComponent* C);
    void RemoveComponent(TComponent* C) noexcept;

    TComponent* FOwner;
    AnsiString FName;
    std::vector<TComponent*> FComponents;
    bool FLoading = false;
};

} // namespace plimo
