#include "plimo/platform/core/Classes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace plimo {

namespace {

std::string AsciiLowerCase(std::string_view S) {
    std::string result(S);
    for (char& c : result)
        c = AsciiLower(c);
    return result;
}

// Built on first use, by the first RegisterClass. Threads may register and look up at once:
// RegistryLock guards it.
std::map<std::string, const TClassInfo*, std::less<>>& Registry() {
    static std::map<std::string, const TClassInfo*, std::less<>> registry;
    return registry;
}

std::shared_mutex& RegistryLock() {
    static std::shared_mutex lock;
    return lock;
}

} // namespace

TClassInfo::TClassInfo(std::string Name, const TClassInfo* Parent, TFactory Create,
                       std::vector<TPropInfo> Properties)
    : FName(std::move(Name)), FParent(Parent), FCreate(std::move(Create)),
      FProperties(std::move(Properties)) {}

const TPropInfo* TClassInfo::FindProperty(std::string_view Name) const {
    // The nearest class wins, so a derived class's property hides a parent's of the same name.
    for (const TClassInfo* info = this; info; info = info->FParent)
        for (const TPropInfo& prop : info->FProperties)
            if (SameText(prop.Name, Name))
                return &prop;
    return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& Other) const noexcept {
    // Compares addresses, not names, so each class needs a single TClassInfo object. A class
    // inherits from itself.
    for (const TClassInfo* info = this; info; info = info->FParent)
        if (info == &Other)
            return true;
    return false;
}

void RegisterClass(const TClassInfo& Info) {
    std::unique_lock lock(RegistryLock());
    // Only the address is kept, so Info must outlive every lookup.
    auto [it, inserted] = Registry().try_emplace(AsciiLowerCase(Info.Name()), &Info);
    // Registering the same object again changes nothing; a different one under a name equal but
    // for case raises.
    if (!inserted && it->second != &Info)
        throw std::logic_error("Another class is already registered as " + Info.Name());
}

const TClassInfo* FindClass(std::string_view Name) {
    std::shared_lock lock(RegistryLock());
    auto it = Registry().find(AsciiLowerCase(Name));
    return it == Registry().end() ? nullptr : it->second;
}

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner)
        FOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() noexcept {
    // Last created first, so a component never outlives one it was built on.
    while (!FComponents.empty()) {
        // Taken off the list and detached before it is destroyed, so its destructor does not call
        // RemoveComponent on this owner.
        std::unique_ptr<TComponent> last(FComponents.back());
        FComponents.pop_back();
        last->FOwner = nullptr;
    }
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
    // Unnamed components would otherwise match an empty name.
    if (Name.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->Name(), Name))
            return c;
    return nullptr;
}

const TClassInfo& TComponent::StaticClassInfo() {
    static const TClassInfo info("TComponent", nullptr, nullptr, {});
    return info;
}

std::any TComponent::MethodAddress(std::string_view Name) {
    (void)Name;
    return {};
}

void TComponent::InsertComponent(TComponent* C) {
    FComponents.push_back(C);
}

void TComponent::RemoveComponent(TComponent* C) noexcept {
    auto it = std::find(FComponents.begin(), FComponents.end(), C);
    if (it != FComponents.end())
        FComponents.erase(it);
}

} // namespace plimo
