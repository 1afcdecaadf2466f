// What the window tests share: the application object under Qt's offscreen platform (a 1280 x
// 1024 screen at 96 dpi, 2-pixel window frames) and the error boxes shown so far.
#pragma once

#include "plimo/platform/ui/Forms.h"

#include <string>
#include <vector>

namespace uitest {

TApplication& App();
// The error boxes shown since the last Clear, in order; the real box is never shown.
std::vector<TErrorBox>& Boxes();
// A new empty folder, removed with everything in it when the object goes.
class TScratchDir {
public:
    TScratchDir();
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;
    const std::string& Path() const noexcept { return FPath; }

private:
    std::string FPath;
};

// Lets queued events run, as the message loop would between two user actions.
void ProcessEvents();

} // namespace uitest
