#!/usr/bin/env bash
# Times Plimo from process start to its window shown, and on to its exit after a close request
# sent as soon as the window is shown, beside bench/bare_window (a bare Qt window of the same
# build), bare_window --frame (Plimo's window built directly in plain Qt: the same controls,
# texts, fonts and sizes, no form description, no store, reading and saving a copy of Plimo.ini
# as a plain Qt program would) and, for reference, bare_window --label
# (the same with one label, so that it sets up its fonts before showing, as Plimo must); prints
# the medians and their ratios. Runs under its own Xvfb and openbox (scripts/xvfb.sh).
#   bench/startup.sh BUILD_DIR [RUNS]      RUNS per program, default 15 (at least 10)
# Plimo runs from a scratch folder and every timed run starts with its Plimo.ini present (one
# untimed run first creates it): the steady state of a program that has been used before.
set -euo pipefail

usage() { echo "usage: bench/startup.sh BUILD_DIR [RUNS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ -d "$1" ] || { echo "startup.sh: no build folder $1" >&2; exit 2; }
build=$(cd "$1" && pwd)
runs=${2:-15}
[[ $runs =~ ^[0-9]+$ ]] && [ "$runs" -ge 10 ] || { echo "startup.sh: RUNS must be 10 or more" >&2; exit 2; }
for tool in wmctrl; do
    command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (scripts/setup.sh test installs it)" >&2; exit 1; }
done
bare_exe=$build/bench/bare_window
wait_exe=$build/bench/wait_window
plimo_exe=$build/app/Plimo
for exe in "$bare_exe" "$wait_exe"; do
    [ -x "$exe" ] || { echo "startup.sh: $exe not built (cmake --build $1 --target bare_window wait_window)" >&2; exit 1; }
done
# The rest runs on a private display of its own, which is gone when it ends.
if [ "${PLIMO_STARTUP_DISPLAY:-}" != private ]; then
    PLIMO_STARTUP_DISPLAY=private exec "$(dirname "$0")/../scripts/xvfb.sh" run bash "$0" "$@"
fi
have_plimo=1
if [ ! -x "$plimo_exe" ]; then
    echo "startup.sh: $plimo_exe not built; timing the bare window alone" >&2
    have_plimo=0
fi
if grep -qs 'CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then :; else
    echo "startup.sh: note: $build is not a Release build" >&2
fi

scratch=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Each program runs from its own copy in the scratch folder.
mkdir "$scratch/bare" "$scratch/plimo"
cp "$bare_exe" "$scratch/bare/bare_window"
[ $have_plimo = 1 ] && cp "$plimo_exe" "$scratch/plimo/Plimo"

launch() { exec "$@"; }
. "$(dirname "$0")/startup-lib.sh"

# Untimed first runs: warm the page cache, and let Plimo write the Plimo.ini that every timed
# run then starts with. The plain-Qt window reads and saves a copy of it beside itself, as
# Plimo reads and saves its own.
if [ $have_plimo = 1 ]; then
    run_once FrameForm "$scratch/plimo/Plimo" >/dev/null
    if [ -f "$scratch/plimo/Plimo.ini" ]; then
        cp "$scratch/plimo/Plimo.ini" "$scratch/bare/bare_window.ini"
    else
        echo "startup.sh: note: Plimo wrote no Plimo.ini on closing" >&2
    fi
fi
run_once bare_window "$scratch/bare/bare_window" >/dev/null
run_once bare_window_label "$scratch/bare/bare_window" --label >/dev/null
run_once bare_window_frame "$scratch/bare/bare_window" --frame >/dev/null

: >"$scratch/bare.times"; : >"$scratch/label.times"; : >"$scratch/frame.times"; : >"$scratch/plimo.times"
timed_bare() { timed_run bare bare_window "$scratch/bare/bare_window"; }
timed_label() { timed_run label bare_window_label "$scratch/bare/bare_window" --label; }
timed_frame() { timed_run frame bare_window_frame "$scratch/bare/bare_window" --frame; }
timed_plimo() { [ $have_plimo = 1 ] || return 0; timed_run plimo FrameForm "$scratch/plimo/Plimo"; }
# Interleaved, each first in turn, so that drift of the machine and the after-effects of the
# previous window fall on all alike. Plimo and the plain-Qt window of the same build alternate
# within each round.
measure_rounds "$runs" "bare plimo frame label" "frame plimo label bare" \
    "label plimo frame bare" "plimo frame bare label"

bare_shown=$(shown_ms bare) bare_closed=$(closed_ms bare)
label_shown=$(shown_ms label) label_closed=$(closed_ms label)
frame_shown=$(shown_ms frame) frame_closed=$(closed_ms frame)
echo "Start-up, median of $runs runs each (ms from process start):"
printf '  %-20s shown %7s   closed %7s\n' bare_window "$bare_shown" "$bare_closed"
printf '  %-20s shown %7s   closed %7s   (reference: the same with one label)\n' "bare_window --label" "$label_shown" "$label_closed"
printf '  %-20s shown %7s   closed %7s   (the same window in plain Qt)\n' "bare_window --frame" "$frame_shown" "$frame_closed"
if [ $have_plimo = 1 ]; then
    plimo_shown=$(shown_ms plimo) plimo_closed=$(closed_ms plimo)
    printf '  %-20s shown %7s   closed %7s   (every run with Plimo.ini present)\n' Plimo "$plimo_shown" "$plimo_closed"
    ratio "$plimo_shown" "$frame_shown" "Plimo, start to shown:" "bare_window --frame" 1.0
    ratio "$plimo_closed" "$frame_closed" "Plimo, start to shown to closed:" "bare_window --frame" 1.0
    ratio "$plimo_shown" "$bare_shown" "Plimo, start to shown:" bare_window 1.3
    ratio "$plimo_closed" "$bare_closed" "Plimo, start to shown to closed:" bare_window 1.3
    ratio "$plimo_shown" "$label_shown" "Plimo, start to shown:" "bare_window --label"
    ratio "$plimo_closed" "$label_closed" "Plimo, start to shown to closed:" "bare_window --label"
fi
