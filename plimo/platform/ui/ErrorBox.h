// The error box: what it shows for an exception, and the one way our code runs where Qt calls
// it, so that nothing unwinds through Qt's event loop.
#pragma once

#include "plimo/platform/core/Text.h"

#include <functional>
#include <string>

namespace plimo {

// Information for the error box; TApplication::ShowErrorBox receives it.
struct TErrorBox {
    std::string Title;  // UTF-8
    std::string Text;   // UTF-8, full stop rule applied
    std::string Detail; // UTF-8, under the text: the file and the system's reason; may be empty
    // The close question failed (a save, say): beside keeping the window open, which it does by
    // default, the box offers to close it without saving.
    bool OffersClose = false;
};

// What the user chose in the error box.
enum class TErrorBoxAnswer { Ok, CloseWithoutSaving };

// The box's words for its two choices when it OffersClose, with the keys that choose them (UTF-8).
extern const char* const KeepOpenCaption;
extern const char* const CloseWithoutSavingCaption;

// Runs Body where Qt calls our code: whatever it raises goes to the application's
// HandleException (without an application, its message to standard error) and never unwinds
// through Qt. False when Body raised.
bool RunHandler(const std::function<void()>& Body) noexcept;

} // namespace plimo
