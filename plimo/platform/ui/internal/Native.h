// What the window platform's portable part asks of each platform's side (*Qt.cpp over Qt 6,
// *Windows.cpp over Win32) beyond the members of its classes, which each side defines for its
// own TNativeControl, TFormWindow, TFormGeometry and TNativeApplication. Inner working of the
// library: not installed.
#pragma once

#include "plimo/platform/ui/ErrorBox.h"

namespace plimo::native {

// The platform's modal message box for an error, of the main window where there is one: the
// error icon, Box's title, text and detail as given (plain text, never markup), and one OK
// button, or when Box.OffersClose the two choices of a refused close (keeping the window open
// the default); what the user chose.
TErrorBoxAnswer ShowErrorBox(const TErrorBox& Box);

} // namespace plimo::native
