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
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// All requests first, then the replies: one round trip.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAtoms(xcb_connection_t* C, const char* const (&Names)[N]) {
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] =
            xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Names[i])), Names[i]);
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(C, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
    return atoms;
}

// The atoms of a window's property of type ATOM, up to Longest of them.
std::vector<xcb_atom_t> AtomList(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Property,
                                 std::uint32_t Longest) {
    std::vector<xcb_atom_t> list;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, Window, Property, XCB_ATOM_ATOM, 0, Longest), nullptr);
    if (reply && reply->format == 32) {
        const auto* a = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        list.assign(a, a + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return list;
}

xcb_window_t RootOf(xcb_connection_t* C, xcb_window_t Window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(C, xcb_get_geometry(C, Window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
    std::free(geometry);
    return root;
}

void SendFrameExtentsRequest(xcb_connection_t* C, xcb_window_t Root, xcb_window_t Window,
                             xcb_atom_t Request) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = Window;
    message.type = Request;
    xcb_send_event(C, 0, Root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(C);
}

// The window's _NET_FRAME_EXTENTS once the manager has set them, or none after 200 ms.
QMargins AwaitFrameExtents(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Extents) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (;;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            C, xcb_get_property(C, 0, Window, Extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        QMargins frame;
        const bool set = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
        if (set) {
            // Left, right, top, bottom.
            const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const auto side = [](std::uint32_t V) {
                return static_cast<int>(std::min<std::uint32_t>(V, 4096));
            };
            frame = QMargins(side(e[0]), side(e[2]), side(e[1]), side(e[3]));
        }
        std::free(reply);
        if (set || std::chrono::steady_clock::now() >= deadline)
            return frame;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

} // namespace

bool PartlyMaximized(const QWidget& Window) {
    xcb_connection_t* c = X11Connection();
    if (!c || !Window.internalWinId())
        return false;
    // The atoms once: a manager's restore reports a run of moves and resizes.
    static const auto atoms = InternAtoms(
        c, {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    if (atoms[0] == XCB_ATOM_NONE)
        return false;
    const std::vector<xcb_atom_t> state =
        AtomList(c, static_cast<xcb_window_t>(Window.internalWinId()), atoms[0], 64);
    return std::any_of(state.begin(), state.end(), [&](xcb_atom_t A) {
        return A != XCB_ATOM_NONE && (A == atoms[1] || A == atoms[2]);
    });
}

// Asked before mapping, so that the first request already leaves room for the frame: a manager
// that frames the window only after showing it, or that keeps that request as the bounds to
// restore a window maximised at mapping to, then has the right size from the start.
QMargins RequestFrameExtents(QWidget& Window) {
    xcb_connection_t* c = X11Connection();
    if (!c)
        return {};
    const auto id = static_cast<xcb_window_t>(Window.winId());
    const auto [Supported, Request, Extents] =
        InternAtoms(c, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"});
    const xcb_window_t root = RootOf(c, id);
    if (root == XCB_WINDOW_NONE)
        return {};
    // Only where the manager says it answers.
    const std::vector<xcb_atom_t> answers = AtomList(c, root, Supported, 4096);
    if (std::find(answers.begin(), answers.end(), Request) == answers.end() ||
        Extents == XCB_ATOM_NONE)
        return {};
    SendFrameExtentsRequest(c, root, id, Request);
    return AwaitFrameExtents(c, id, Extents);
}

bool ServerGeometry(const QWidget& Window, QRect& Held) {
    xcb_connection_t* c = X11Connection();
    if (!c)
        return false;
    const auto id = static_cast<xcb_window_t>(Window.internalWinId());
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    bool known = false;
    if (g) {
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id, g->root, 0, 0), nullptr);
        if (t) {
            Held = QRect(t->dst_x, t->dst_y, g->width, g->height);
            known = true;
        }
        std::free(t);
    }
    std::free(g);
    return known;
}

void Reconfigure(const QWidget& Window, const QRect& R) {
    if (xcb_connection_t* c = X11Connection()) {
        const std::uint32_t values[] = {
            static_cast<std::uint32_t>(R.x()), static_cast<std::uint32_t>(R.y()),
            static_cast<std::uint32_t>(R.width()), static_cast<std::uint32_t>(R.height())};
        xcb_configure_window(c, static_cast<xcb_window_t>(Window.internalWinId()),
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(c);
    }
}

// Qt asks for resizing with every frame it describes (function and handles); a dialog of fixed
// size that offers it, or minimising and maximising, offers what it cannot do.
void OfferCloseAlone(QWidget& Window) {
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const auto id = static_cast<xcb_window_t>(Window.winId());
    const auto [Hints] = InternAtoms(c, {"_MOTIF_WM_HINTS"});
    if (Hints == XCB_ATOM_NONE)
        return;
    constexpr std::uint32_t functionsGiven = 1, decorationsGiven = 2;
    constexpr std::uint32_t move = 4, close = 32;
    constexpr std::uint32_t border = 2, title = 8, menu = 16;
    const std::uint32_t hints[5] = {functionsGiven | decorationsGiven, move | close,
                                    border | title | menu, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, Hints, Hints, 32, 5, hints);
    xcb_flush(c);
}

#else

void OfferCloseAlone(QWidget&) {}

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
