/*
 * Asks the X server and the window manager about a widget's window over the connection that Qt
 * itself uses. The queries send a request, block for its reply and free it; a missing reply is
 * turned into false, an empty list or empty margins. The frame question goes further: it checks
 * the manager's list of supported features, sends a message to the root window and then polls a
 * property on the window until the manager has written it. A Qt built without xcb gets stubs with
 * the same "not known" answers.
 */
#include "plimo/platform/ui/X11Window.h"

#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#endif

namespace plimo {

#if QT_CONFIG(xcb)

namespace {

xcb_connection_t* X11Connection() {
    // Null when Qt runs on another platform plugin, so callers test the result even in a build
    // with xcb. The connection belongs to Qt and must not be closed here.
    auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return X11 ? X11->connection() : nullptr;
}

// All requests first, then the replies: one round trip.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAtoms(xcb_connection_t* C, const char* const (&Names)[N]) {
    // The 0 passed to xcb_intern_atom creates names the server lacks, so getting an atom does not
    // show that the manager supports it. An atom is None here when its request failed.
    std::array<xcb_intern_atom_cookie_t, N> Cookies;
    for (std::size_t I = 0; I < N; ++I)
        Cookies[I] =
            xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Names[I])), Names[I]);
    std::array<xcb_atom_t, N> Atoms{};
    for (std::size_t I = 0; I < N; ++I) {
        xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(C, Cookies[I], nullptr);
        Atoms[I] = Reply ? Reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(Reply);
    }
    return Atoms;
}

// The atoms of a window's property of type ATOM, up to Longest of them.
std::vector<xcb_atom_t> AtomList(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Property,
                                 std::uint32_t Longest) {
    std::vector<xcb_atom_t> List;
    xcb_get_property_reply_t* Reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, Window, Property, XCB_ATOM_ATOM, 0, Longest), nullptr);
    // An unset property has format 0 and one of another type comes back without a value, so both
    // leave the list empty.
    if (Reply && Reply->format == 32) {
        const auto* A = static_cast<const xcb_atom_t*>(xcb_get_property_value(Reply));
        // The length is in bytes and an atom takes four: 12 bytes make three atoms.
        List.assign(A, A + xcb_get_property_value_length(Reply) / 4);
    }
    std::free(Reply);
    return List;
}

xcb_window_t RootOf(xcb_connection_t* C, xcb_window_t Window) {
    xcb_get_geometry_reply_t* Geometry =
        xcb_get_geometry_reply(C, xcb_get_geometry(C, Window), nullptr);
    const xcb_window_t Root = Geometry ? Geometry->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(Geometry);
    return Root;
}

void SendFrameExtentsRequest(xcb_connection_t* C, xcb_window_t Root, xcb_window_t Window,
                             xcb_atom_t Request) {
    xcb_client_message_event_t Message{};
    Message.response_type = XCB_CLIENT_MESSAGE;
    Message.format = 32;
    Message.window = Window;
    Message.type = Request;
    // The event goes to the root, where the window manager listens with these masks;
    // Message.window tells it which window is meant.
    xcb_send_event(C, 0, Root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&Message));
    // xcb only buffers requests; the flush sends this one now.
    xcb_flush(C);
}

// The window's _NET_FRAME_EXTENTS once the manager has set them, or none after 200 ms.
QMargins AwaitFrameExtents(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Extents) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Reads at least once, then about every 100 microseconds, blocking the calling thread
    // meanwhile. Empty margins can mean a timeout or a frame of no width.
    for (;;) {
        xcb_get_property_reply_t* Reply = xcb_get_property_reply(
            C, xcb_get_property(C, 0, Window, Extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QMargins Frame;
        // Four 32-bit values make 16 bytes; a shorter property counts as not set yet.
        const bool Set = Reply && Reply->format == 32 && xcb_get_property_value_length(Reply) == 16;
        if (Set) {
            // Left, right, top, bottom.
            const auto* E = static_cast<const std::uint32_t*>(xcb_get_property_value(Reply));
            // The cap keeps a huge unsigned value from turning into a negative or absurd margin.
            const auto Side = [](std::uint32_t V) {
                return static_cast<int>(std::min<std::uint32_t>(V, 4096));
            };
            // QMargins takes left, top, right, bottom, so the middle two change places: 1, 2, 30,
            // 4 becomes QMargins(1, 30, 2, 4).
            Frame = QMargins(Side(E[0]), Side(E[2]), Side(E[1]), Side(E[3]));
        }
        std::free(Reply);
        if (Set || std::chrono::steady_clock::now() >= Deadline)
            return Frame;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

} // namespace

bool PartlyMaximized(const QWidget& Window) {
    xcb_connection_t* C = X11Connection();
    // internalWinId, unlike winId, does not create a native window, so asking has no side effect.
    // A window not yet created is not maximised.
    if (!C || !Window.internalWinId())
        return false;
    // The atoms once: a manager's restore reports a run of moves and resizes.
    static const auto Atoms = InternAtoms(
        C, {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    if (Atoms[0] == XCB_ATOM_NONE)
        return false;
    const std::vector<xcb_atom_t> State =
        AtomList(C, static_cast<xcb_window_t>(Window.internalWinId()), Atoms[0], 64);
    return std::any_of(State.begin(), State.end(), [&](xcb_atom_t A) {
        // Without the None test, a name that failed to intern would match a None entry in the
        // list.
        return A != XCB_ATOM_NONE && (A == Atoms[1] || A == Atoms[2]);
    });
}

// Asked before mapping, so that the first request already leaves room for the frame: a manager
// that frames the window only after showing it, or that keeps that request as the bounds to
// restore a window maximised at mapping to, then has the right size from the start.
QMargins RequestFrameExtents(QWidget& Window) {
    xcb_connection_t* C = X11Connection();
    if (!C)
        return {};
    // winId creates the native window if there is none yet; the manager needs an id to answer
    // about.
    const auto Id = static_cast<xcb_window_t>(Window.winId());
    const auto [Supported, Request, Extents] =
        InternAtoms(C, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
    const xcb_window_t Root = RootOf(C, Id);
    if (Root == XCB_WINDOW_NONE)
        return {};
    // Only where the manager says it answers.
    const std::vector<xcb_atom_t> Answers = AtomList(C, Root, Supported, 4096);
    // Without this check, a manager that ignores the message would cost the full wait in
    // AwaitFrameExtents.
    if (std::find(Answers.begin(), Answers.end(), Request) == Answers.end() ||
        Extents == XCB_ATOM_NONE)
        return {};
    SendFrameExtentsRequest(C, Root, Id, Request);
    return AwaitFrameExtents(C, Id, Extents);
}

bool ServerGeometry(const QWidget& Window, QRect& Held) {
    xcb_connection_t* C = X11Connection();
    if (!C)
        return false;
    const auto Id = static_cast<xcb_window_t>(Window.internalWinId());
    xcb_get_geometry_reply_t* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, Id), nullptr);
    bool Known = false;
    if (G) {
        // The geometry's own position is relative to the parent, which may be the manager's frame.
        // Translating the client's origin to the root gives screen coordinates: a client at 4, 24
        // in a borderless frame at 100, 100 gives 104, 124.
        xcb_translate_coordinates_reply_t* T = xcb_translate_coordinates_reply(
            C, xcb_translate_coordinates(C, Id, G->root, 0, 0), nullptr);
        if (T) {
            // Held is written only when both replies came; on failure the caller's value stays.
            Held = QRect(T->dst_x, T->dst_y, G->width, G->height);
            Known = true;
        }
        std::free(T);
    }
    std::free(G);
    return Known;
}

void Reconfigure(const QWidget& Window, const QRect& R) {
    if (xcb_connection_t* C = X11Connection()) {
        // The values must stand in the order of the mask bits: x, y, width, height. A negative
        // position survives the cast, as -5 becomes 4294967291, whose bits the server reads as -5
        // again.
        const std::uint32_t Values[] = {
            static_cast<std::uint32_t>(R.x()), static_cast<std::uint32_t>(R.y()),
            static_cast<std::uint32_t>(R.width()), static_cast<std::uint32_t>(R.height())};
        xcb_configure_window(C, static_cast<xcb_window_t>(Window.internalWinId()),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             Values);
        xcb_flush(C);
    }
}

#else

// The stubs give the same results as the code above does without an X11 connection, so callers
// need no platform test.
bool PartlyMaximized(const QWidget&) {
    return false;
}
QMargins RequestFrameExtents(QWidget&) {
    return {};
}
bool ServerGeometry(const QWidget&, QRect&) {
    return false;
}
void Reconfigure(const QWidget&, const QRect&) {}

#endif

} // namespace plimo
