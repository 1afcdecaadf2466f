// A program that links only the store and never names TParameter in its code: the class is there
// for a form description after RegisterParamClasses, and not before it.
#include "plimo/platform/core/FormReader.h"
#include "plimo/store/Param.h"

#include <gtest/gtest.h>

using namespace plimo;

namespace {

// The root object the descriptions are read into. Its class info carries the name that stands in
// their first line, THost.
class THost : public TComponent {
public:
    THost() : TComponent(nullptr) {}
    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo Info("THost", &TComponent::StaticClassInfo(), nullptr, {});
        return Info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

TEST(ParamRegistration, ADescriptionNamesTheStoreOnceItsLibraryHasRegistered) {
    const char* const Description = "object Host: THost\n"
                                    "  object Parameter1: TParameter\n"
                                    "    Dir = '/etc'\n"
                                    "  end\n"
                                    "end\n";
    // Holds only while nothing in this process has registered the class, so this test must run
    // before the one below, which registers it too. Definition order sees to that.
    EXPECT_EQ(FindClass("TParameter"), nullptr) << "registered by a static initialiser";
    RegisterParamClasses();
    THost Host;
    ReadComponent(Host, Description, "Frame.form");
    TComponent* Store = Host.FindComponent("Parameter1");
    ASSERT_NE(Store, nullptr);
    EXPECT_EQ(Store->ClassInfo().Name(), "TParameter");
}

TEST(ParamRegistration, ABadValueNamesItsLineOnce) {
    RegisterParamClasses();
    THost Host;
    try {
        // The number stands on the third line, and reading stops there, so the missing end lines
        // do not matter. The whole message is compared: a position added again by an outer object
        // would make it differ.
        ReadComponent(Host, "object Host: THost\n  object Parameter1: TParameter\n    Dir = 3\n",
                      "Frame.form");
        FAIL() << "a number was taken as a folder";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Frame.form line 3: property 'Dir' of TParameter: Invalid property "
                               "value: a string expected");
    }
}

} // namespace
