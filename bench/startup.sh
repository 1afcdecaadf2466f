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

# The shell's own clock into NOW (ns): date, or a $(...), would add a process to every reading.
now_ns() { local t=${EPOCHREALTIME/[.,]/}; NOW=$((t * 1000)); }

# One run of EXE [ARGS] whose window is named TITLE: prints "SHOWN_NS CLOSED_NS" measured from
# just before the program starts. wait_window listens before the program starts and reports the
# window as the manager maps it (xdotool, polled, saw it up to some 10 ms late).
run_once() {
    local title=$1 exe=$2 t0 t1 t2 wid= rc line waiter deadline
    shift 2
    exec {waiter}< <(exec "$wait_exe" "$title" 30000)
    read -r -u "$waiter" line && [ "$line" = ready ] || { echo "startup.sh: wait_window did not start" >&2; exit 1; }
    now_ns; t0=$NOW
    "$exe" "$@" >>"$scratch/app.log" 2>&1 &
    app_pid=$!
    deadline=$((t0 + 30000000000))
    until read -r -t 0.2 -u "$waiter" wid; do
        # Above 128: the wait timed out; else wait_window has ended without the window.
        [ $? -gt 128 ] || { echo "startup.sh: wait_window saw no window named $title" >&2; exit 1; }
        if ! kill -0 "$app_pid" 2>/dev/null; then
            echo "startup.sh: $exe exited before showing its window" >&2; tail -n 20 "$scratch/app.log" >&2; exit 1
        fi
        now_ns
        if [ "$NOW" -gt "$deadline" ]; then
            echo "startup.sh: $exe showed no window named $title within 30 s" >&2; exit 1
        fi
    done
    now_ns; t1=$NOW
    exec {waiter}<&-
    # wmctrl -c asks the window manager to close it (WM_DELETE_WINDOW), as the close box does,
    # so the program runs its close handling and exits on its own.
    wmctrl -i -c "$wid"
    rc=0; wait "$app_pid" || rc=$?
    now_ns; t2=$NOW
    app_pid=
    if [ $rc -ne 0 ]; then
        echo "startup.sh: $exe exited with status $rc after the close request" >&2; tail -n 20 "$scratch/app.log" >&2; exit 1
    fi
    echo "$((t1 - t0)) $((t2 - t0))"
}

median_ms() { # the median of the numbers (in ns) on stdin, in milliseconds
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1e6 }'
}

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
timed_bare() { sleep 0.1; run_once bare_window "$scratch/bare/bare_window" >>"$scratch/bare.times"; }
timed_label() { sleep 0.1; run_once bare_window_label "$scratch/bare/bare_window" --label >>"$scratch/label.times"; }
timed_frame() { sleep 0.1; run_once bare_window_frame "$scratch/bare/bare_window" --frame >>"$scratch/frame.times"; }
timed_plimo() { [ $have_plimo = 1 ] || return 0; sleep 0.1; run_once FrameForm "$scratch/plimo/Plimo" >>"$scratch/plimo.times"; }
for i in $(seq "$runs"); do
    # Interleaved, each first in turn, so that drift of the machine and the after-effects of the
    # previous window (the server and the window manager still tidying up) fall on all alike.
    # Plimo and the plain-Qt window of the same build alternate within each round.
    case $((i % 4)) in
        1) timed_bare; timed_plimo; timed_frame; timed_label ;;
        2) timed_frame; timed_plimo; timed_label; timed_bare ;;
        3) timed_label; timed_plimo; timed_frame; timed_bare ;;
        0) timed_plimo; timed_frame; timed_bare; timed_label ;;
    esac
    printf '.' >&2
done
echo >&2

bare_shown=$(cut -d' ' -f1 "$scratch/bare.times" | median_ms)
bare_closed=$(cut -d' ' -f2 "$scratch/bare.times" | median_ms)
label_shown=$(cut -d' ' -f1 "$scratch/label.times" | median_ms)
label_closed=$(cut -d' ' -f2 "$scratch/label.times" | median_ms)
frame_shown=$(cut -d' ' -f1 "$scratch/frame.times" | median_ms)
frame_closed=$(cut -d' ' -f2 "$scratch/frame.times" | median_ms)
echo "Start-up, median of $runs runs each (ms from process start):"
printf '  %-20s shown %7s   closed %7s\n' bare_window "$bare_shown" "$bare_closed"
printf '  %-20s shown %7s   closed %7s   (reference: the same with one label)\n' "bare_window --label" "$label_shown" "$label_closed"
printf '  %-20s shown %7s   closed %7s   (the same window in plain Qt)\n' "bare_window --frame" "$frame_shown" "$frame_closed"
ratio() { awk -v a="$1" -v b="$2" -v what="$3" -v base="$4" -v target="${5:-}" 'BEGIN {
    r = a / b; printf "  %-34s %.2fx %s", what, r, base
    if (target != "") printf " (target %sx) %s", target, (r <= target) ? "OK" : "MISSED"
    printf "\n" }'; }
if [ $have_plimo = 1 ]; then
    plimo_shown=$(cut -d' ' -f1 "$scratch/plimo.times" | median_ms)
    plimo_closed=$(cut -d' ' -f2 "$scratch/plimo.times" | median_ms)
    printf '  %-20s shown %7s   closed %7s   (every run with Plimo.ini present)\n' Plimo "$plimo_shown" "$plimo_closed"
    ratio "$plimo_shown" "$frame_shown" "Plimo, start to shown:" "bare_window --frame" 1.0
    ratio "$plimo_closed" "$frame_closed" "Plimo, start to shown to closed:" "bare_window --frame" 1.0
    ratio "$plimo_shown" "$bare_shown" "Plimo, start to shown:" bare_window 1.3
    ratio "$plimo_closed" "$bare_closed" "Plimo, start to shown to closed:" bare_window 1.3
    ratio "$plimo_shown" "$label_shown" "Plimo, start to shown:" "bare_window --label"
    ratio "$plimo_closed" "$label_closed" "Plimo, start to shown to closed:" "bare_window --label"
fi
