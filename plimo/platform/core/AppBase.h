// The application object as the store sees it: whether one exists and the executable's path.
// A program without a window creates a TCustomApplication; the window's TApplication derives it.
#pragma once

#include "plimo/platform/core/Text.h"

namespace plimo {

class PLIMO_API TCustomApplication {
public:
    TCustomApplication();          // becomes Application
    virtual ~TCustomApplication(); // Application becomes nullptr
    TCustomApplication(const TCustomApplication&) = delete;
    TCustomApplication& operator=(const TCustomApplication&) = delete;

    // ExeFileName(), unless a derived class says otherwise.
    virtual AnsiString ExeName() const;
};

// The running executable's full path in CP932 (on Linux, /proc/self/exe; on Windows, the
// module's file name), with or without an application object. Exception when it cannot be read,
// EConvertError when CP932 cannot hold it.
PLIMO_API AnsiString ExeFileName();

// The one application object; nullptr while there is none.
PLIMO_API extern TCustomApplication* Application;

} // namespace plimo
