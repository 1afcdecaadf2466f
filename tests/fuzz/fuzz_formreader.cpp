// Any text read as a form description: either the form, or an EReadError whose message names a
// line of the text and leaves the root without new components. Never a crash or a leak.
#include "FuzzCheck.h"
#include "plimo/platform/core/FormReader.h"
#include "plimo/store/Param.h"

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace plimo;

namespace {

// Runs ReadComponent on the input with a TFuzzForm as root, then checks the root in one of two
// ways: after a caught EReadError it must look untouched, after a finished read its components,
// parents, field and handler must fit together. The test classes take part through their
// TClassInfo tables, whose setters pass a value through Kind before they store it. Setters, Loaded
// and SetPublishedField refuse with a plain Exception, while the entry point catches only
// EReadError, so a refusal the reader passed on unchanged would end the run. Registration has to
// come before the first read.
TFormValue::TKind Kind(const TFormValue& V, TFormValue::TKind Wanted) {
    if (V.Kind != Wanted)
        throw Exception("a value of another kind");
    return Wanted;
}

class TFuzzItem : public TComponent {
public:
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo() {
        // Built on the first call and shared from then on, so the reference given to RegisterClass
        // stays valid for later reads.
        static const TClassInfo info(
            "TFuzzItem", &TComponent::StaticClassInfo(),
            [](TComponent* Owner) -> TComponent* { return new TFuzzItem(Owner); },
            {{"Tag",
              [](TComponent& C, const TFormValue& V, TComponent&) {
                  Kind(V, TFormValue::TKind::Integer);
                  static_cast<TFuzzItem&>(C).Tag = V.Integer;
              }},
             {"Text", [](TComponent& C, const TFormValue& V, TComponent&) {
                  Kind(V, TFormValue::TKind::String);
                  static_cast<TFuzzItem&>(C).Text = V.Text;
              }}});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void SetParentComponent(TComponent* P) override { Parent = P; }
    void Loaded() override {
        // Tag 13 gets through its setter and is refused only here, which gives an input a way to
        // fail late, in Loaded.
        if (Tag == 13)
            throw Exception("unlucky");
    }

    std::int64_t Tag = 0;
    AnsiString Text;
    TComponent* Parent = nullptr;
};

class TFuzzForm : public TComponent {
public:
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info(
            "TFuzzForm", &TComponent::StaticClassInfo(), nullptr,
            {{"Left",
              [](TComponent& C, const TFormValue& V, TComponent&) {
                  Kind(V, TFormValue::TKind::Integer);
                  static_cast<TFuzzForm&>(C).Left = V.Integer;
              }},
             {"Caption",
              [](TComponent& C, const TFormValue& V, TComponent&) {
                  Kind(V, TFormValue::TKind::String);
                  static_cast<TFuzzForm&>(C).Caption = V.Text;
              }},
             {"Font.Style",
              [](TComponent& C, const TFormValue& V, TComponent&) {
                  Kind(V, TFormValue::TKind::Set);
                  for (const AnsiString& item : V.Items)
                      if (item != "fsBold" && item != "fsItalic")
                          throw Exception("not a font style");
                  // Keeps how many items the set had, not which; an empty set skips the loop and
                  // gives 0.
                  static_cast<TFuzzForm&>(C).Styles = V.Items.size();
              }},
             {"OnShow", [](TComponent& C, const TFormValue& V, TComponent& Root) {
                  Kind(V, TFormValue::TKind::Ident);
                  // The name is looked up on the root, not on the component that holds the
                  // property; an empty any means that there is no such handler.
                  std::any handler = Root.MethodAddress(V.Text);
                  if (!handler.has_value())
                      throw Exception("no such handler");
                  static_cast<TFuzzForm&>(C).OnShow = std::any_cast<TNotifyEvent>(handler);
              }}});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::any MethodAddress(std::string_view Name) override {
        // Wrapped as exactly TNotifyEvent, since any_cast does no conversion and would throw
        // std::bad_any_cast on the bare lambda. It captures this, so the handler must not be
        // called after the form is gone.
        if (Name == "FormShow")
            return TNotifyEvent([this](TObject*) { ++Shown; });
        return {};
    }
    // False means the name is not a field here; a component of another class under the right name
    // throws instead. Null is accepted and clears the field.
    bool SetPublishedField(std::string_view Name, TComponent* Value) override {
        if (Name != "Item1")
            return false;
        if (Value && !dynamic_cast<TFuzzItem*>(Value))
            throw Exception("Item1 is a TFuzzItem");
        Item1 = static_cast<TFuzzItem*>(Value);
        return true;
    }

    std::int64_t Left = 0;
    AnsiString Caption;
    std::size_t Styles = 0;
    TNotifyEvent OnShow;
    int Shown = 0;
    TFuzzItem* Item1 = nullptr;
};

// A second class that a nested object may name, to reach the field's class check.
class TFuzzOther : public TComponent {
public:
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info(
            "TFuzzOther", &TComponent::StaticClassInfo(),
            [](TComponent* Owner) -> TComponent* { return new TFuzzOther(Owner); }, {});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Runs once during start-up, so the classes are known before the first input and no input
// registers them again.
const bool registered = [] {
    RegisterClass(TFuzzForm::StaticClassInfo());
    RegisterClass(TFuzzItem::StaticClassInfo());
    RegisterClass(TFuzzOther::StaticClassInfo());
    RegisterClass(TParameter::StaticClassInfo()); // the store, with its path properties
    return true;
}();

// "form line N: ..." with N a line of the text (or the one after its last line end).
bool NamesALine(const std::string& Message, std::string_view Text) {
    constexpr std::string_view prefix = "form line ";
    if (!Message.starts_with(prefix))
        return false;
    std::size_t i = prefix.size();
    long long line = 0;
    // The cap stops the loop before line can overflow: at most ten significant digits are taken,
    // and an eleventh is left where ':' should be, so the message is refused.
    while (i < Message.size() && Message[i] >= '0' && Message[i] <= '9' && line < 1000000000)
        line = line * 10 + (Message[i++] - '0');
    long long lines = 1 + std::count(Text.begin(), Text.end(), '\n');
    return i < Message.size() && Message[i] == ':' && line >= 1 && line <= lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    (void)registered;
    std::string_view text(reinterpret_cast<const char*>(Data), Size);
    TFuzzForm root(nullptr);
    // Set ahead of the read so that the failure path can tell whether a name from the text stuck.
    root.SetName("Before");
    try {
        ReadComponent(root, text);
    } catch (const EReadError& E) {
        if (!NamesALine(E.Message(), text))
            fuzz::Dump("message", E.Message());
        FUZZ_CHECK(NamesALine(E.Message(), text), "the error names no line of the text");
        FUZZ_CHECK(root.ComponentCount() == 0, "a failed read left components behind");
        FUZZ_CHECK(root.Item1 == nullptr, "a failed read left a field pointing at a component");
        FUZZ_CHECK(root.Name() == "Before", "a failed read left the root renamed");
        return 0;
    }
    // Read: every nested object is owned by the root and has a parent that is the root or
    // another of them; the field holds one of them.
    for (int i = 0; i < root.ComponentCount(); ++i) {
        TComponent* c = root.Components(i);
        FUZZ_CHECK(c->Owner() == &root, "a component not owned by the root");
        if (auto* store = dynamic_cast<TParameter*>(c)) {
            // Whatever paths a description gives, the store's path invariants hold.
            bool both = !store->GetDir().empty() && !store->GetFileName().empty();
            // FullName must be filled exactly when both parts are: with a Dir and no FileName,
            // both is false and FullName has to be empty.
            FUZZ_CHECK(store->GetFullName().empty() != both, "FullName against Dir and FileName");
            if (!store->GetExeName().empty())
                FUZZ_CHECK(!store->GetFileName().empty(), "no file name beside an ExeName");
            FUZZ_CHECK(store->GetCount() == 0, "a store read from a description holds lines");
        }
        if (auto* item = dynamic_cast<TFuzzItem*>(c)) {
            bool known = item->Parent == &root;
            for (int j = 0; !known && j < root.ComponentCount(); ++j)
                known = item->Parent == root.Components(j);
            FUZZ_CHECK(known, "a parent that is not of the form");
        }
    }
    if (root.Item1)
        FUZZ_CHECK(root.Item1->Owner() == &root, "the field holds a stranger");
    if (root.OnShow) {
        root.OnShow(&root);
        // Shown starts at 0, so 1 proves that the handler counted on this very root and that the
        // read had not already called it.
        FUZZ_CHECK(root.Shown == 1, "the bound handler is not the root's");
    }
    return 0;
}
