// What Qt does not tell of an X11 window: the window manager's maximised state in one
// direction, the frame it is going to give, and the geometry that the server holds. Without
// X11 (another platform, or no xcb) each answers as if nothing were known.
#pragma once

#include <QMargins>
#include <QRect>

#include <chrono>
#include <cstdint>

class QWidget;

namespace plimo {

// Whether the window manager holds the window maximised in one direction or both: Qt tells
// maximised only for both, and a manager may restore or maximise one direction at a time.
bool PartlyMaximized(const QWidget& Window);

// A question to an EWMH window manager about the frame it gives a normal top-level window
// (_NET_REQUEST_FRAME_EXTENTS), asked of an unmapped window of its own that stands for the
// form's, so that it can be asked before the form's window exists; the manager answers while
// the program goes on.
struct TFrameRequest {
    std::uint32_t Probe = 0;                   // the window asked about; none when not asked
    std::chrono::steady_clock::time_point Due; // when an answer that has not come is given up
};

// Asks where the manager says it answers, and returns at once.
TFrameRequest RequestFrameExtents();

// The frame told in answer to Request, waited for until its due time at most, or none; the
// request is done with. A manager that never answers costs no more than the wait to the due
// time, and its frame is learnt once the window is shown.
QMargins FrameExtentsAnswer(TFrameRequest& Request);

// Drops a request whose answer is not wanted.
void DropFrameRequest(TFrameRequest& Request);

// The client geometry that the X server holds for the window, in screen coordinates, in Held.
// False when it is not known.
bool ServerGeometry(const QWidget& Window, QRect& Held);

// Asks the window manager again for the client geometry R, which Qt takes to be the window's.
void Reconfigure(const QWidget& Window, const QRect& R);

// Asks the window manager for a frame that offers moving and closing alone, as a dialog of
// fixed size needs (Motif hints). Creates the window's native window.
void OfferCloseAlone(QWidget& Window);

} // namespace plimo
