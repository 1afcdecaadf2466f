// The application object as the store sees it: whether one exists and the executable's path.
// A program without a window creates a TCustomApplication; the window's TApplication derives it.
#pragma once

#include "Text.h"

class TCustomApplication {
public:
    TCustomApplication();  // becomes Application
    virtual ~TCustomApplication(); // Application becomes nullptr
    TCustomApplication(const TCustomApplication&) = delete;
    TCustomApplication& operator=(const TCustomApplication&) = delete;

    // The running executable's full path in CP932 (on Linux, /proc/self/exe). Raises
    // EConvertError when the code page cannot hold it.
    virtual AnsiString ExeName() const;
};

// The one application object; nullptr while there is none.
extern TCustomApplication* Application;
