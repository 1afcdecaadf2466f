// What the window tests share: the application object under Qt's offscreen platform (a 1280 x
// 1024 screen at 96 dpi, 2-pixel window frames; built with UI_TEST_TWO_SCREENS, a second one
// to its right) and the error boxes shown so far.
#pragma once

#include "plimo/platform/ui/Application.h"

#include <QFont>
#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace plimo;

namespace uitest {

TApplication& App();
// The error boxes shown since the last Clear, in order; the real box is never shown.
std::vector<TErrorBox>& Boxes();
// What the user chooses in a box that offers to close without saving; Ok (keep the window
// open) unless a test sets it.
TErrorBoxAnswer& BoxAnswer();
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

// The platform's own error box, as it was before the tests put their recorder in its place.
const std::function<TErrorBoxAnswer(const TErrorBox&)>& RealErrorBox();
// Runs Show, which opens a modal dialog, and answers the dialog with OK once it is up; Look sees
// it first. False when no dialog came up.
bool AnswerModal(const std::function<void()>& Show, const std::function<void(QWidget&)>& Look);

// A FIFO that notices whether anything opened it for reading, as rich text does for
// <img src=...>. A reader is let go at once with an empty read, so the fault shows as a failed
// check rather than a hang.
class TFifoTrap {
public:
    explicit TFifoTrap(std::string Path);
    ~TFifoTrap();
    TFifoTrap(const TFifoTrap&) = delete;
    TFifoTrap& operator=(const TFifoTrap&) = delete;
    const std::string& Path() const noexcept { return FPath; }
    bool Opened() const noexcept { return FOpened; }

private:
    std::string FPath;
    std::atomic<bool> FOpened{false};
    std::atomic<bool> FStop{false};
    std::thread FWatcher;
};

} // namespace uitest
