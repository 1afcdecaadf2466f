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

#include "plimo/platform/core/Classes.h"

#include <string>
#include <string_view>

namespace plimo {

// A malformed description, an unknown class, property or handler, or a bad value; the message
// names the line.
class PLIMO_API EReadError : public Exception {
    using Exception::Exception;
};

// A name from a description as the reader's messages quote it: 'Name', cut after 64 bytes
// with "..." so that a hostile megabyte-long name stays out of the message. The reader keeps
// names ASCII, so the cut never splits a character.
PLIMO_API std::string QuoteName(std::string_view Name);

// The outer object must be of Root's class and names Root; nested objects are created owned by
// Root, in order, with the enclosing object as their parent, then each is Loaded, Root last.
// Each component is Loading from its creation (Root from the start) until just before its Loaded.
// Strings are converted to CP932. Messages read "<SourceName> line 12: ...". On any failure Root
// is left without the components of this call, its fields that took one are given nullptr and
// its name is restored; properties already written to Root itself stay written.
PLIMO_API void ReadComponent(TComponent& Root, std::string_view Description,
                             std::string_view SourceName = "form");

} // namespace plimo
