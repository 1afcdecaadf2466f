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
    if (!qGuiApp)
        return nullptr;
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

// The window's _NET_FRAME_EXTENTS, when set.
bool ReadFrameExtents(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Extents,
                      QMargins& Frame) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        C, xcb_get_property(C, 0, Window, Extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    const bool set = reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
    if (set) {
        // Left, right, top, bottom.
        const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const auto side = [](std::uint32_t V) {
            return static_cast<int>(std::min<std::uint32_t>(V, 4096));
        };
        Frame = QMargins(side(e[0]), side(e[2]), side(e[1]), side(e[3]));
    }
    std::free(reply);
    return set;
}

// The root of the screen that Qt opened (the one DISPLAY names).
xcb_window_t DefaultRoot(xcb_connection_t* C) {
    char* host = nullptr;
    int display = 0, screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    else
        screen = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(C)); it.rem;
         xcb_screen_next(&it), --screen)
        if (screen == 0)
            return it.data->root;
    return XCB_WINDOW_NONE;
}

enum : std::size_t { SupportedAtom, RequestAtom, ExtentsAtom, TypeAtom, NormalTypeAtom, AtomCount };

const std::array<xcb_atom_t, AtomCount>& FrameAtoms(xcb_connection_t* C) {
    static const auto atoms =
        InternAtoms(C, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"});
    return atoms;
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

// Asked before the form's window is mapped, so that the first request already leaves room for
// the frame: a manager that frames the window only after showing it, or that keeps that request
// as the bounds to restore a window maximised at mapping to, then has the right size from the
// start. Asked of a window of its own, made at once and never mapped, so that the form's window
// is made when it is shown, as Qt expects; a frame that turns out otherwise once the form's
// window is shown places it again.
TFrameRequest RequestFrameExtents() {
    constexpr std::chrono::milliseconds answerWithin(100);
    xcb_connection_t* c = X11Connection();
    if (!c)
        return {};
    const auto& atoms = FrameAtoms(c);
    const xcb_window_t root = DefaultRoot(c);
    if (root == XCB_WINDOW_NONE ||
        std::find(atoms.begin(), atoms.end(), xcb_atom_t{XCB_ATOM_NONE}) != atoms.end())
        return {};
    // Only where the manager says it answers.
    const std::vector<xcb_atom_t> answers = AtomList(c, root, atoms[SupportedAtom], 4096);
    if (std::find(answers.begin(), answers.end(), atoms[RequestAtom]) == answers.end())
        return {};
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, atoms[TypeAtom], XCB_ATOM_ATOM, 32, 1,
                        &atoms[NormalTypeAtom]);
    SendFrameExtentsRequest(c, root, probe, atoms[RequestAtom]);
    return {probe, std::chrono::steady_clock::now() + answerWithin};
}

QMargins FrameExtentsAnswer(TFrameRequest& Request) {
    xcb_connection_t* c = X11Connection();
    QMargins frame;
    if (c && Request.Probe) {
        const xcb_atom_t extents = FrameAtoms(c)[ExtentsAtom];
        while (!ReadFrameExtents(c, Request.Probe, extents, frame) &&
               std::chrono::steady_clock::now() < Request.Due)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    DropFrameRequest(Request);
    return frame;
}

void DropFrameRequest(TFrameRequest& Request) {
    if (!Request.Probe)
        return;
    if (xcb_connection_t* c = X11Connection()) {
        xcb_destroy_window(c, Request.Probe);
        xcb_flush(c);
    }
    Request = {};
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
TFrameRequest RequestFrameExtents() {
    return {};
}
QMargins FrameExtentsAnswer(TFrameRequest& Request) {
    Request = {};
    return {};
}
void DropFrameRequest(TFrameRequest& Request) {
    Request = {};
}
bool ServerGeometry(const QWidget&, QRect&) {
    return false;
}
void Reconfigure(const QWidget&, const QRect&) {}

#endif

} // namespace plimo
