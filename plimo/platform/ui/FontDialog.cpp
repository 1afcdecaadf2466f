// The font dialog's published properties, the same on every platform.
#include "plimo/platform/ui/FontDialog.h"

#include "plimo/platform/ui/GraphicsValues.h"

#include <algorithm>
#include <vector>

namespace plimo {

using namespace published;

// Describes the font dialog as data for building it from form values: a table ties property names
// to converters and setters, with the shared font properties appended, and a factory creates the
// dialog under a given owner.
TFontDialog::TFontDialog(TComponent* AOwner) : TComponent(AOwner) {}

const TClassInfo& TFontDialog::StaticClassInfo() {
    enum class TOption { fdEffects };
    // Static, so that the captureless lambdas below can use the table.
    static constexpr TIdentValue<TOption> options[] = {{"fdEffects", TOption::fdEffects}};
    // The dialog shows on the screen whatever the description asks; the value is checked only.
    enum class TDevice { fdScreen, fdPrinter, fdBoth };
    static constexpr TIdentValue<TDevice> devices[] = {{"fdScreen", TDevice::fdScreen},
                                                       {"fdPrinter", TDevice::fdPrinter},
                                                       {"fdBoth", TDevice::fdBoth}};
    // Built on the first call and kept from then on, so the reference returned stays valid for
    // later callers.
    static const TClassInfo info(
        "TFontDialog", &TComponent::StaticClassInfo(),
        [](TComponent* Owner) -> TComponent* { return new TFontDialog(Owner); },
        std::vector<TPropInfo>{
            Prop<&TFontDialog::SetMinFontSize>("MinFontSize", Integer),
            Prop<&TFontDialog::SetMaxFontSize>("MaxFontSize", Integer),
            Prop<&TFontDialog::SetEffects>("Options",
                                           [](const TFormValue& V) {
                                               std::vector<TOption> set =
                                                   SetValues(V, options, "a set of options");
                                               // The whole set becomes one flag: a set holding
                                               // fdEffects passes true to SetEffects, an empty one
                                               // passes false and so overrides the field's default
                                               // of true.
                                               return std::find(set.begin(), set.end(),
                                                                TOption::fdEffects) != set.end();
                                           }),
            {"Device",
             [](TComponent&, const TFormValue& V, TComponent&) { IdentValue(V, devices); }},
        } + FontProperties<TFontDialog>());
    return info;
}

} // namespace plimo
