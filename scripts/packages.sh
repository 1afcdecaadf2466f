# Debian packages the scripts install, and why: the one list of them (the README points here).
# Sourced by scripts/setup.sh.
# What ./run needs to build and start Plimo (and ./test too).
PLIMO_BUILD_PACKAGES=(
    cmake ninja-build g++      # configure and build
    qt6-base-dev               # Qt 6 Widgets, for the window
    qt6-qpa-plugins            # Qt's X11 (xcb) and offscreen platforms
    libxcb1-dev                # the window asks the X11 window manager for its frame
    libfontconfig-dev          # the window loads the font configuration while Qt starts
    fonts-horai-umefont        # metric-compatible stand-ins for the window's two Japanese faces
)
# What ./test adds.
PLIMO_TEST_PACKAGES=(
    libgtest-dev               # unit and form tests
    libbenchmark-dev           # benchmarks under bench/
    xvfb openbox               # a real X display and window manager for end-to-end tests
    metacity icewm fluxbox     # the start modes under window managers of other families
    xfwm4 marco                # ... and those of Xfce and MATE
    awesome                    # a tiling manager's floating layout, with its own frames
    mate-settings-daemon-common # marco will not start without its settings' schemas
    dbus-daemon                # a session bus for the managers that want one (scripts/xvfb.sh)
    wmctrl xdotool             # drive the window as a person would
    x11-utils                  # xprop: when openbox has read its configuration again
    libx11-dev                 # the end-to-end probe reads window frames and states
    libsm-dev libice-dev       # a small session manager drives log-off end to end
    ibus ibus-mozc             # Japanese input through a real input method, end to end
    at-spi2-core python3-pyatspi dbus-bin # a screen reader's view of the window (AT-SPI), end to end
    imagemagick                # screenshots of the window
    desktop-file-utils         # checks the installed desktop entry
    pkgconf                    # builds a program against the installed store with pkg-config
    appstream                  # checks the installed metainfo
    clang libclang-rt-14-dev   # fuzz targets (libFuzzer) and the sanitizer runtime
    clang-format               # .ci/run checks the layout of every C++ file
    clang-tidy                 # .ci/run checks the names of locals and parameters
    acl                        # setfacl: the fault tests give files and folders ACLs
)
# The store cross-built for Windows and tested under Wine; where these cannot be installed, that
# test skips and says why.
PLIMO_OPTIONAL_TEST_PACKAGES=(
    g++-mingw-w64-x86-64-posix # MinGW-w64, with std::thread
    googletest                 # GoogleTest's sources, built with MinGW-w64
    wine wine64                # runs the Windows test programs
    x11-xserver-utils          # xmodmap: keys of their own for the characters typed under Wine
    locales                    # a ja_JP.UTF-8 locale, so Wine's code page is 932; also where the
                               # error box's reason is checked in Japanese
    libc-l10n                  # the C library's texts in Japanese, for that check
)
# What scripts/package.sh and scripts/package-test.sh add.
PLIMO_PACKAGE_PACKAGES=(
    dpkg-dev file              # cpack's DEB generator: dpkg-shlibdeps finds the libraries' packages
    lintian                    # checks the built packages
    pkgconf                    # builds the example against the installed libplimo-dev
    appstream                  # appstreamcli validates the metainfo
    desktop-file-utils         # checks the desktop entry
    xvfb openbox wmctrl xdotool # the installed program's window, as two users
    zip                        # scripts/package-windows.sh: the Windows download
)
# What scripts/desktop-test.sh adds (as root, where it can): two heavier desktops' managers,
# and a Wayland compositor with Qt's Wayland platform for a Wayland session.
PLIMO_DESKTOP_PACKAGES=(
    kwin-x11 kwin-style-breeze # KWin with its Breeze frames
    mutter                     # GNOME's manager, run with --x11
    weston qt6-wayland         # a Wayland session beside the X display
)
