/*
 * Tests ownership among components, lookup by name, and the class descriptions that let code find
 * properties and create components by class name. Owned components are made with plain new and
 * freed by their owner, so the order of destruction is observable: TLogged writes it into a log
 * that each test compares. TThing and TSubThing form a small class hierarchy whose descriptions
 * are compared by address.
 */
#include "plimo/platform/core/Classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace plimo;

namespace {

// Writes its name into a shared log when it is destroyed.
class TLogged : public TComponent {
public:
    // Log is kept by reference and written in the destructor, so it must outlive the component;
    // the tests declare it before the form for that reason.
    TLogged(TComponent* AOwner, std::string Name, std::vector<std::string>& Log)
        : TComponent(AOwner), FLog(Log) {
        SetName(std::move(Name));
    }
    ~TLogged() override { FLog.push_back(Name()); }

private:
    std::vector<std::string>& FLog;
};

class TFailing : public TComponent {
public:
    explicit TFailing(TComponent* AOwner) : TComponent(AOwner) {
        // The TComponent part is complete by now and already listed with the owner. The throw
        // destroys that part, though not TFailing's own destructor, and its destructor must take
        // the entry out again.
        throw std::runtime_error("construction fails");
    }
};

TEST(TComponent, OwnerFreesLastCreatedFirst) {
    std::vector<std::string> log;
    {
        TLogged form(nullptr, "Form", log);
        auto* a = new TLogged(&form, "A", log);
        // A1 and A2 belong to A, so they are not among the form's three components and go when A
        // goes.
        new TLogged(a, "A1", log);
        new TLogged(a, "A2", log);
        new TLogged(&form, "B", log);
        new TLogged(&form, "C", log);
        EXPECT_EQ(form.ComponentCount(), 3);
        EXPECT_EQ(a->Owner(), &form);
        EXPECT_EQ(form.Components(0), a);
    }
    // Each logs before the base part frees what it owns.
    EXPECT_EQ(log, (std::vector<std::string>{"Form", "C", "B", "A", "A2", "A1"}));
}

TEST(TComponent, EarlyDestructionLeavesTheOwner) {
    std::vector<std::string> log;
    {
        TLogged form(nullptr, "Form", log);
        new TLogged(&form, "A", log);
        auto* b = new TLogged(&form, "B", log);
        new TLogged(&form, "C", log);
        // Deletes B ahead of its owner. C then moves from index 2 to index 1, and the form must
        // not free B a second time.
        std::unique_ptr<TComponent>(b).reset();
        EXPECT_EQ(form.ComponentCount(), 2);
        EXPECT_EQ(form.FindComponent("B"), nullptr);
        EXPECT_EQ(form.Components(1)->Name(), "C");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"B", "Form", "C", "A"}));
}

TEST(TComponent, DestroyComponentsEmptiesTheOwnerNow) {
    std::vector<std::string> log;
    TLogged form(nullptr, "Form", log);
    new TLogged(&form, "A", log);
    new TLogged(&form, "B", log);
    form.DestroyComponents();
    // Form is missing from the log because the form itself is still alive here.
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(TComponent, FailedConstructionLeavesNoDanglingEntry) {
    TComponent form(nullptr);
    EXPECT_THROW(TFailing{&form}, std::runtime_error);
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(TComponent, FindComponentIgnoresAsciiCase) {
    TComponent form(nullptr);
    auto* label = new TComponent(&form);
    label->SetName("Label1");
    // A component without a name must not be found by the empty string searched for below.
    auto* unnamed = new TComponent(&form);
    (void)unnamed;
    auto* japanese = new TComponent(&form);
    japanese->SetName(Utf8ToAnsi("ラベル"));

    EXPECT_EQ(form.FindComponent("label1"), label);
    EXPECT_EQ(form.FindComponent("LABEL1"), label);
    EXPECT_EQ(form.FindComponent(Utf8ToAnsi("ラベル")), japanese);
    // A prefix is no match: the whole name Label1 has to be given.
    EXPECT_EQ(form.FindComponent("Label"), nullptr);
    EXPECT_EQ(form.FindComponent(""), nullptr);
    EXPECT_FALSE(form.MethodAddress("FormShow").has_value());
}

class TThing : public TComponent {
public:
    using TComponent::TComponent;
    static const TClassInfo& StaticClassInfo() {
        // A function's static is built on the first call and keeps one address, which lets the
        // tests compare descriptions by address. The setters do nothing, as here the properties
        // are just looked up.
        static const TClassInfo info(
            "TThing", &TComponent::StaticClassInfo(),
            [](TComponent* Owner) { return new TThing(Owner); },
            {{"Caption", [](TComponent&, const TFormValue&, TComponent&) {}},
             {"Font.Name", [](TComponent&, const TFormValue&, TComponent&) {}}});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TSubThing : public TThing {
public:
    using TThing::TThing;
    static const TClassInfo& StaticClassInfo() {
        // The null factory makes Create return null, and Extra has no setter, so it can be looked
        // up but not set.
        static const TClassInfo info("TSubThing", &TThing::StaticClassInfo(), nullptr,
                                     {{"Extra", nullptr}});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

TEST(TClassInfo, PropertiesAndParents) {
    const TClassInfo& sub = TSubThing::StaticClassInfo();
    EXPECT_EQ(sub.FindProperty("Extra")->Name, "Extra");
    EXPECT_EQ(sub.FindProperty("caption")->Name, "Caption"); // from the parent, case ignored
    EXPECT_EQ(sub.FindProperty("font.name")->Name, "Font.Name");
    // The dotted name is one whole key; its first part alone finds nothing.
    EXPECT_EQ(sub.FindProperty("Font"), nullptr);
    EXPECT_EQ(TThing::StaticClassInfo().FindProperty("Extra"), nullptr);
    EXPECT_TRUE(sub.InheritsFrom(TComponent::StaticClassInfo()));
    EXPECT_TRUE(sub.InheritsFrom(sub));
    EXPECT_FALSE(TThing::StaticClassInfo().InheritsFrom(sub));

    TComponent form(nullptr);
    EXPECT_EQ(sub.Create(&form), nullptr);
    TComponent* made = TThing::StaticClassInfo().Create(&form);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner(), &form);
    EXPECT_EQ(&made->ClassInfo(), &TThing::StaticClassInfo());
}

TEST(RegisterClass, FindsByNameAndRefusesAnImpostor) {
    RegisterClass(TThing::StaticClassInfo());
    RegisterClass(TThing::StaticClassInfo()); // the same class again is harmless
    EXPECT_EQ(FindClass("TThing"), &TThing::StaticClassInfo());
    EXPECT_EQ(FindClass("tthing"), &TThing::StaticClassInfo());
    EXPECT_EQ(FindClass("TNothing"), nullptr);

    // Same name as TThing but another object, so registering it throws, and the first registration
    // stays in place.
    static const TClassInfo impostor("TThing", nullptr, nullptr, {});
    EXPECT_THROW(RegisterClass(impostor), std::logic_error);
    EXPECT_EQ(FindClass("TThing"), &TThing::StaticClassInfo());
}

} // namespace
