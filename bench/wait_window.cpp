// Waits for a window named TITLE to be viewable on the display and prints its id
// (bench/startup.sh). It follows the windows from the server's reports alone, so that it sees
// the window manager map the frame the moment it does: polling with xdotool (a new process
// and a walk over every window, some 8 ms each) saw a window up to a poll late, and even one
// walk of the tree waits its turn behind a program that is drawing its first frame.
//   wait_window TITLE TIMEOUT_MS   prints "ready" once it listens, then the window's id in hex;
//                                  exits 1 when TIMEOUT_MS pass first
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

xcb_connection_t* Connection = nullptr;
xcb_atom_t NetWmName = XCB_NONE, Utf8String = XCB_NONE;
std::string Title;

template <class T> using TReply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> TReply<T> Own(T* Reply) {
    return TReply<T>(Reply, &std::free);
}

xcb_atom_t Atom(const char* Name) {
    auto reply = Own(xcb_intern_atom_reply(
        Connection,
        xcb_intern_atom(Connection, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name),
        nullptr));
    return reply ? reply->atom : XCB_NONE;
}

bool Named(xcb_window_t W) {
    for (auto [property, type] :
         {std::pair{NetWmName, Utf8String},
          std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_GET_PROPERTY_TYPE_ANY)}}) {
        auto reply = Own(xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, W, property, type, 0, 256), nullptr));
        if (!reply || reply->type == XCB_NONE)
            continue;
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), length) ==
               Title;
    }
    return false;
}

bool ViewableNow(xcb_window_t W) {
    auto reply = Own(xcb_get_window_attributes_reply(
        Connection, xcb_get_window_attributes(Connection, W), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// What the reports have told of each window made since we listen.
struct TWindow {
    xcb_window_t Parent = XCB_NONE;
    bool Mapped = false, Named = false;
};
std::map<xcb_window_t, TWindow> Windows;
xcb_window_t Root = XCB_NONE;

// Every window made on the root (a program's, a manager's frame) reports its own maps,
// reparenting and property changes.
void Follow(xcb_window_t W, xcb_window_t Parent) {
    Windows[W].Parent = Parent;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(Connection, W, XCB_CW_EVENT_MASK, &mask);
    Windows[W].Named = Named(W);
}

// Whether W and every window it sits in are mapped, by the reports; a window between that
// was not made on the root (inside a frame) is asked about.
bool Viewable(xcb_window_t W) {
    for (xcb_window_t w = W; w != Root;) {
        auto it = Windows.find(w);
        if (it == Windows.end())
            return ViewableNow(w);
        if (!it->second.Mapped)
            return false;
        w = it->second.Parent;
    }
    return true;
}

void Handle(const xcb_generic_event_t& Event) {
    switch (Event.response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_create_notify_event_t&>(Event);
        if (e.parent == Root)
            Follow(e.window, e.parent);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(Event);
        if (auto it = Windows.find(e.window); it != Windows.end())
            it->second.Parent = e.parent;
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(Event);
        if (auto it = Windows.find(e.window); it != Windows.end())
            it->second.Mapped = true;
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(Event);
        if (auto it = Windows.find(e.window); it != Windows.end())
            it->second.Mapped = false;
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(Event);
        Windows.erase(e.window);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(Event);
        if (e.atom == NetWmName || e.atom == XCB_ATOM_WM_NAME)
            if (auto it = Windows.find(e.window); it != Windows.end())
                it->second.Named = Named(e.window);
        break;
    }
    default:
        break;
    }
}

xcb_window_t Shown() {
    for (const auto& [w, info] : Windows)
        if (info.Named && Viewable(w))
            return w;
    return XCB_NONE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: wait_window TITLE TIMEOUT_MS\n");
        return 2;
    }
    Title = argv[1];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    int screenNumber = 0;
    Connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(Connection)) {
        std::fprintf(stderr, "wait_window: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    Root = it.data->root;
    NetWmName = Atom("_NET_WM_NAME");
    Utf8String = Atom("UTF8_STRING");
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(Connection, Root, XCB_CW_EVENT_MASK, &mask);
    Own(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    // Only windows made from now on count: the program starts after this line.
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        xcb_flush(Connection);
        xcb_generic_event_t* event = xcb_poll_for_event(Connection);
        while (!event) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || xcb_connection_has_error(Connection))
                return 1;
            pollfd p{xcb_get_file_descriptor(Connection), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
            event = xcb_poll_for_event(Connection);
        }
        // Take in what else has come too: one look covers them all.
        while (event) {
            Handle(*event);
            std::free(event);
            event = xcb_poll_for_event(Connection);
        }
        if (xcb_window_t found = Shown()) {
            std::printf("0x%x\n", found);
            return 0;
        }
    }
}
