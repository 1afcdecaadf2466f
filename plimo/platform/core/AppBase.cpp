/*
 * Keeps a global pointer to the latest application object constructed.
 */
#include "plimo/platform/core/AppBase.h"

namespace plimo {

TCustomApplication* Application = nullptr;

TCustomApplication::TCustomApplication() {
    Application = this;
}

TCustomApplication::~TCustomApplication() {
    // A newer object's registration survives this one's destruction.
    if (Application == this)
        Application = nullptr;
}

AnsiString TCustomApplication::ExeName() const {
    return ExeFileName();
}

} // namespace plimo
