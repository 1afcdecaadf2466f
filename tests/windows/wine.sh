#!/usr/bin/env bash
# Runs a Windows program under Wine: headless, with the ANSI code page 932, in a prefix of the
# build's own, so nothing outside DIR is touched.
#   wine.sh DIR PROGRAM [ARGUMENTS...]
set -euo pipefail
dir=$1; shift
wine=$(command -v wine || command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
    echo "SKIPPED: Wine is not installed (Debian packages wine, wine64)"
    exit 77
fi
mkdir -p "$dir"
# Wine takes its code page from the locale, and Japanese file names need a UTF-8 one on the
# Unix side: a ja_JP.UTF-8 locale of our own, since a fresh machine has none generated.
(
    flock 9
    if [ ! -e "$dir/locale/ja_JP.UTF-8/LC_CTYPE" ]; then
        if [ ! -e /usr/share/i18n/locales/ja_JP ] || ! command -v localedef >/dev/null; then
            echo "SKIPPED: the ja_JP locale's sources are not installed (Debian package locales)"
            exit 77
        fi
        mkdir -p "$dir/locale"
        localedef -i ja_JP -f UTF-8 "$dir/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
        [ -e "$dir/locale/ja_JP.UTF-8/LC_CTYPE" ] || { echo "wine.sh: localedef failed" >&2; exit 1; }
    fi
) 9>"$dir/.lock"
# Set for Wine alone: this shell has no such locale to switch to.
japanese=(env LOCPATH="$dir/locale" LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8)
export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Headless, unless the program needs its windows (PLIMO_WINE_DISPLAY=keep, on a display of
# scripts/xvfb.sh's); the desktop is then the display's, not one that a headless run left.
keep_display=${PLIMO_WINE_DISPLAY:-}
if [ "$keep_display" != keep ]; then
    unset DISPLAY WAYLAND_DISPLAY
fi
# The first run makes the prefix; the others wait for it rather than make it at once.
(
    flock 9
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
        "${japanese[@]}" "$wine" cmd /c exit >/dev/null 2>&1 || true
        command -v wineserver >/dev/null && wineserver -w || true
    fi
) 9>"$dir/.lock"
# Wine now and then hangs as a program starts or ends on a busy machine, and a program run again
# at once may hang the same way while the prefix's server stays wedged: a run that outlasts its
# bound stops every program of the prefix, the server too, and runs once more.
if [ "$keep_display" = keep ] && command -v wineserver >/dev/null; then
    wineserver -w || true
fi
bound=${PLIMO_WINE_SECONDS:-50}
status=0
for attempt in 1 2; do
    status=0
    timeout -k 5 "$bound" "${japanese[@]}" "$wine" "$@" || status=$?
    [ "$status" -eq 124 ] || [ "$status" -eq 137 ] || exit "$status"
    echo "wine.sh: $1 ran past $bound s (run $attempt); the prefix's programs and server are stopped" >&2
    if command -v wineserver >/dev/null; then wineserver -k 2>/dev/null || true; fi
done
exit "$status"
