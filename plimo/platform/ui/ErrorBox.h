// The error box: what it shows for an exception, and the one way our code runs where Qt calls
// it, so that nothing unwinds through Qt's event loop.
#pragma once

#include "plimo/platform/core/Text.h"

#include <functional>
#include <string>

namespace plimo {

// Information for the error box; TApplication::ShowErrorBox receives it.
struct TErrorBox {
    std::string Title; // UTF-8
    std::string Text;  // UTF-8, full stop rule applied
};

// Runs Body where Qt calls our code: whatever it raises goes to the application's
// HandleException (without an application, its message to standard error) and never unwinds
// through Qt. False when Body raised.
bool RunHandler(const std::function<void()>& Body) noexcept;

} // namespace plimo
