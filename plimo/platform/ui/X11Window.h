// What Qt does not tell of an X11 window: the window manager's maximised state in one
// direction, the frame it is going to give, and the geometry that the server holds. Without
// X11 (another platform, or no xcb) each answers as if nothing were known.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace plimo {

// Whether the window manager holds the window maximised in one direction or both: Qt tells
// maximised only for both, and a manager may restore or maximise one direction at a time.
bool PartlyMaximized(const QWidget& Window);

// Before a window is mapped, the frame that an EWMH window manager says it is going to give it
// (_NET_REQUEST_FRAME_EXTENTS), awaited for a moment at most; none where the manager does not
// answer. Creates the window's native window.
QMargins RequestFrameExtents(QWidget& Window);

// The client geometry that the X server holds for the window, in screen coordinates, in Held.
// False when it is not known.
bool ServerGeometry(const QWidget& Window, QRect& Held);

// Asks the window manager again for the client geometry R, which Qt takes to be the window's.
void Reconfigure(const QWidget& Window, const QRect& R);

// Asks the window manager for a frame that offers moving and closing alone, as a dialog of
// fixed size needs (Motif hints). Creates the window's native window.
void OfferCloseAlone(QWidget& Window);

} // namespace plimo
