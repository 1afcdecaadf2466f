// Reads a form description (UTF-8 text) into a component, its properties and its owned
// components, by the registered classes, their published properties and Root's handlers.
//
//   object FrameForm: TFrameForm
//     Left = 193
//     Caption = 'FrameForm'
//     Font.Style = [fsBold, fsItalic]
//     OnShow = FormShow
//     object Label1: TLabel
//       ...
//     end
//   end
#pragma once

#include "Classes.h"

#include <string_view>

// A malformed description, an unknown class, property or handler, or a bad value; the message
// names the line.
class EReadError : public Exception {
    using Exception::Exception;
};

// The outer object must be of Root's class; nested objects are created owned by Root, in order,
// with the enclosing object as their parent. Strings are converted to CP932.
void ReadComponent(TComponent& Root, std::string_view Description);
