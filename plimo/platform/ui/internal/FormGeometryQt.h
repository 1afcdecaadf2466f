// Qt's side of placing a form's window (FormsQt.cpp, FormPlacementQt.cpp).
#pragma once

#include "plimo/platform/ui/Forms.h"
#include "plimo/platform/ui/X11Window.h"

#include <QMargins>
#include <QRect>

namespace plimo {

// Where a form's window is to be. On X11 the frame is known only once the window manager has
// framed the window, some managers tell it only after the window is mapped and shown, and it
// differs between the normal and the maximised state; so the normal bounds are kept here until
// the window can be placed at them with its normal frame, and placed again if that frame turns
// out otherwise while the window still holds the placement.
struct TFormGeometry {
    TBounds Normal{0, 0, 320, 240}; // outer bounds in the normal state
    bool Placed = false;            // the window was placed at Normal with its normal frame
    QMargins PlacedFrame;           // the frame that placement reckoned with
    bool LeavingMaximized = false;  // maximised, and not yet placed back in the normal state
    int RestoreTries = 0;           // back from maximised, placements left to bring it to Normal
    // Mapped minimised: until the window manager has minimised the window (or the user has
    // activated it), a report of another state is the manager's first step, not a restore.
    bool AwaitingIconic = false;

    QMargins EstimatedFrame;    // the frame the window manager said it would give
    TFrameRequest FrameRequest; // the question about it, until the window is shown

    // Asks the window manager about the frame where the platform frames windows late; the
    // manager answers while the form is built and its file read, so that showing the window
    // waits for nothing.
    void AskFrame();

    // The outer bounds the window holds: its client geometry grown by a frame of margins M.
    static TBounds Read(const QWidget& Window, const QMargins& M);
    // Puts the window's frame at Normal, its client area being Normal less Margins.
    void Apply(QWidget& Window, const QMargins& Margins) const;
    // Whether the window still holds the placement at Normal with PlacedFrame, its frame being
    // Margins now: the same client size, and the frame or the client where the placement put it.
    bool HoldsPlacement(const QWidget& Window, const QMargins& Margins) const;
};

} // namespace plimo
