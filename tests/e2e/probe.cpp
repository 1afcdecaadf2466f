// What the end-to-end scenarios need to know of a window and a screenshot that
// xdotool and wmctrl do not tell: a window's outer frame, its EWMH state, and
// pixels of a picture.
//   e2e_probe geometry WINDOW   frame X Y W H, client X Y W H, extents L R T B
//   e2e_probe state WINDOW      the _NET_WM_STATE atoms, one a line
//   e2e_probe atoms WINDOW PROP the atoms of the list property PROP, one a line
//   e2e_probe values WINDOW PROP the 32-bit values of property PROP, on one line
//   e2e_probe transient WINDOW  the window that WINDOW is transient for, or nothing
//   e2e_probe name WINDOW       the window's _NET_WM_NAME (UTF-8)
//   e2e_probe icon-name WINDOW  the window's _NET_WM_ICON_NAME (UTF-8)
//   e2e_probe workarea          the work area X Y W H of the current desktop (the root's
//                               _NET_WORKAREA), or the whole screen when there is none
//   e2e_probe pixel PNG X Y     the pixel's colour as #rrggbb
//   e2e_probe dark PNG X Y W H  how many pixels of the rectangle are dark, and
//                               their bounds: COUNT LEFT TOP RIGHT BOTTOM
//                               (inclusive; -1 -1 -1 -1 when there are none)
//   e2e_probe dark-rows PNG X Y W H  how many rows of the rectangle are dark across
//                               its whole width (an underline, a selection)
//   e2e_probe bind-keys TEXT    gives each character of TEXT (UTF-8) that no key types a
//                               spare key of its own, for as long as the display lives
#include <QColor>
#include <QImage>
#include <QString>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: e2e_probe geometry|state|name|icon-name|transient WINDOW | workarea | "
                 "atoms|values WINDOW PROPERTY | pixel PNG X Y | dark|dark-rows PNG X Y W H | "
                 "bind-keys TEXT\n");
    return 2;
}

bool ToLong(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 0);
    return end != text && *end == '\0';
}

struct Display_ {
    Display* d = XOpenDisplay(nullptr);
    ~Display_() {
        if (d)
            XCloseDisplay(d);
    }
};

std::vector<long> CardinalProperty(Display* d, Window w, const char* name) {
    std::vector<long> values;
    Atom type;
    int format;
    unsigned long count, rest;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &rest, &data) == Success &&
        data && format == 32) {
        auto* items = reinterpret_cast<long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

int Geometry(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        std::fprintf(stderr, "e2e_probe: no window 0x%lx\n", w);
        return 1;
    }
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, a.root, 0, 0, &x, &y, &child);
    std::vector<long> e = CardinalProperty(d, w, "_NET_FRAME_EXTENTS");
    if (e.size() != 4)
        e.assign(4, 0);
    const long left = e[0], right = e[1], top = e[2], bottom = e[3];
    std::printf("frame %ld %ld %ld %ld client %d %d %d %d extents %ld %ld %ld %ld\n", x - left,
                y - top, a.width + left + right, a.height + top + bottom, x, y, a.width, a.height,
                left, right, top, bottom);
    return 0;
}

int Atoms(Display* d, Window w, const char* property) {
    for (long atom : CardinalProperty(d, w, property)) {
        char* name = XGetAtomName(d, static_cast<Atom>(atom));
        if (name) {
            std::printf("%s\n", name);
            XFree(name);
        }
    }
    return 0;
}

// xdotool matches titles through WM_NAME, which Qt writes as STRING holding
// UTF-8 when there is no locale: read the EWMH names instead.
int Name(Display* d, Window w, const char* property) {
    Atom type;
    int format;
    unsigned long count, rest;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &rest,
                           &data) == Success &&
        data && format == 8)
        std::printf("%.*s\n", static_cast<int>(count), reinterpret_cast<char*>(data));
    if (data)
        XFree(data);
    return 0;
}

int Values(Display* d, Window w, const char* property) {
    const char* separator = "";
    for (long value : CardinalProperty(d, w, property)) {
        std::printf("%s%ld", separator, value);
        separator = " ";
    }
    std::printf("\n");
    return 0;
}

int Transient(Display* d, Window w) {
    Window owner = 0;
    if (XGetTransientForHint(d, w, &owner) && owner)
        std::printf("%lu\n", owner);
    return 0;
}

int WorkArea() {
    Display_ display;
    if (!display.d) {
        std::fprintf(stderr, "e2e_probe: cannot open the display\n");
        return 1;
    }
    Display* d = display.d;
    const Window root = DefaultRootWindow(d);
    std::vector<long> areas = CardinalProperty(d, root, "_NET_WORKAREA");
    std::vector<long> desktop = CardinalProperty(d, root, "_NET_CURRENT_DESKTOP");
    const size_t current = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]);
    if (areas.size() >= 4 * (current + 1)) {
        const long* a = &areas[4 * current];
        std::printf("%ld %ld %ld %ld\n", a[0], a[1], a[2], a[3]);
    } else {
        std::printf("0 0 %d %d\n", DisplayWidth(d, DefaultScreen(d)),
                    DisplayHeight(d, DefaultScreen(d)));
    }
    return 0;
}

int WindowCommand(const std::string& command, const char* id, const char* property) {
    long w = 0;
    if (!ToLong(id, w))
        return Usage();
    Display_ display;
    if (!display.d) {
        std::fprintf(stderr, "e2e_probe: cannot open the display\n");
        return 1;
    }
    const auto window = static_cast<Window>(w);
    if (command == "geometry")
        return Geometry(display.d, window);
    if (command == "name")
        return Name(display.d, window, "_NET_WM_NAME");
    if (command == "icon-name")
        return Name(display.d, window, "_NET_WM_ICON_NAME");
    if (command == "transient")
        return Transient(display.d, window);
    if (command == "values")
        return Values(display.d, window, property);
    return Atoms(display.d, window, property ? property : "_NET_WM_STATE");
}

int PictureCommand(const std::string& command, int argc, char** argv) {
    QImage picture(QString::fromLocal8Bit(argv[2]));
    if (picture.isNull()) {
        std::fprintf(stderr, "e2e_probe: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<long> n(static_cast<size_t>(argc - 3));
    for (int i = 3; i < argc; ++i)
        if (!ToLong(argv[i], n[static_cast<size_t>(i - 3)]))
            return Usage();
    if (command == "pixel") {
        if (n.size() != 2 || !picture.valid(n[0], n[1]))
            return Usage();
        std::printf("%s\n", QColor(picture.pixel(n[0], n[1])).name().toLatin1().constData());
        return 0;
    }
    if (n.size() != 4)
        return Usage();
    auto Dark = [&picture](long x, long y) {
        return picture.valid(x, y) && qGray(picture.pixel(x, y)) < 128;
    };
    if (command == "dark-rows") {
        long rows = 0;
        for (long y = n[1]; y < n[1] + n[3]; ++y) {
            long x = n[0];
            while (x < n[0] + n[2] && Dark(x, y))
                ++x;
            rows += x == n[0] + n[2];
        }
        std::printf("%ld\n", rows);
        return 0;
    }
    long dark = 0, left = -1, top = -1, right = -1, bottom = -1;
    for (long y = n[1]; y < n[1] + n[3]; ++y)
        for (long x = n[0]; x < n[0] + n[2]; ++x)
            if (Dark(x, y)) {
                if (dark++ == 0) {
                    left = right = x;
                    top = bottom = y;
                }
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = y;
            }
    std::printf("%ld %ld %ld %ld %ld\n", dark, left, top, right, bottom);
    return 0;
}

// xdotool types a character that no key types by binding a spare key for the moment of the
// press and binding it back at once; a program that reads the keyboard map only later (a busy
// one) reads the key with neither, and the character is lost. Bound here, the key stays.
int BindKeys(const char* Text) {
    const QString text = QString::fromUtf8(Text);
    if (text.toUtf8() != Text)
        return Usage(); // not UTF-8
    const QList<uint> points = text.toUcs4();
    Display_ display;
    if (!display.d) {
        std::fprintf(stderr, "e2e_probe: cannot open the display\n");
        return 1;
    }
    int first = 0, last = 0, per = 0;
    XDisplayKeycodes(display.d, &first, &last);
    KeySym* map =
        XGetKeyboardMapping(display.d, static_cast<KeyCode>(first), last - first + 1, &per);
    if (!map)
        return 1;
    std::vector<KeySym> syms(map, map + (last - first + 1) * per);
    XFree(map);
    for (const unsigned long point : points) {
        // Latin-1 characters have keysyms of their own value, all others their code point's.
        const bool latin1 = (point >= 0x20 && point < 0x7F) || (point >= 0xA0 && point <= 0xFF);
        const KeySym sym = latin1 ? point : 0x1000000 + point;
        if (std::find(syms.begin(), syms.end(), sym) != syms.end())
            continue;
        int spare = -1;
        for (int code = last; code >= first && spare < 0; --code) {
            auto at = syms.begin() + (code - first) * per;
            if (std::all_of(at, at + per, [](KeySym s) { return s == NoSymbol; }))
                spare = code;
        }
        if (spare < 0) {
            std::fprintf(stderr, "e2e_probe: no spare key for U+%04lX\n", point);
            return 1;
        }
        std::fill_n(syms.begin() + (spare - first) * per, std::min(per, 2), sym);
        XChangeKeyboardMapping(display.d, spare, per,
                               &syms[static_cast<std::size_t>((spare - first) * per)], 1);
    }
    XSync(display.d, False);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "workarea")
        return WorkArea();
    if (argc == 3 && std::string(argv[1]) == "bind-keys")
        return BindKeys(argv[2]);
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if ((command == "geometry" || command == "state" || command == "name" ||
         command == "icon-name" || command == "transient") &&
        argc == 3)
        return WindowCommand(command, argv[2], nullptr);
    if ((command == "atoms" || command == "values") && argc == 4)
        return WindowCommand(command, argv[2], argv[3]);
    if (command == "pixel" || command == "dark" || command == "dark-rows")
        return PictureCommand(command, argc, argv);
    return Usage();
}
