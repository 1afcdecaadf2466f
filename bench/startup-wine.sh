#!/usr/bin/env bash
# Times Plimo.exe under Wine from process start to its window shown, and on to its exit after a
# close request sent as soon as it shows, beside a bare Win32 window (bench/bare_window_win32.cpp)
# of the same Windows build and, for reference, the same with a label and a text in Plimo's two
# Japanese faces (--label) and Plimo's window made directly in plain Win32 (--frame), under Wine
# too, in one run; prints the medians and the ratios.
# Runs under its own Xvfb and openbox (scripts/xvfb.sh), with a Wine prefix in the build folder
# whose server is kept running, so that each start pays for the program and not for the server.
#   bench/startup-wine.sh WINDOWS_BUILD_DIR [RUNS]      RUNS per program, default 15 (at least 10)
# Every timed run of Plimo.exe starts with its Plimo.ini present; the programs are timed stripped,
# as the package ships them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: bench/startup-wine.sh WINDOWS_BUILD_DIR [RUNS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
build=$(cd "$1" && pwd)
runs=${2:-15}
[[ $runs =~ ^[0-9]+$ ]] && [ "$runs" -ge 10 ] || { echo "startup-wine.sh: RUNS must be 10 or more" >&2; exit 2; }
plimo_exe=$build/app/Plimo.exe bare_exe=$build/tests/windows/bare_window_win32.exe
frame_exe=$build/tests/windows/bare_frame_win32.exe
for f in "$plimo_exe" "$bare_exe" "$frame_exe"; do
    [ -f "$f" ] || { echo "startup-wine.sh: $f not built (cmake --build $1)" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
    exec bash "$top/scripts/xvfb.sh" run bash "$0" "$@"
fi

wine_dir=$build/wine-bench
bash "$top/tests/windows/wine.sh" "$wine_dir" cmd /c exit >/dev/null
export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LOCPATH=$wine_dir/locale LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
wineserver -w
scratch=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
wineserver -p
mkdir "$scratch/bare" "$scratch/plimo"
cp "$bare_exe" "$scratch/bare/bare_window.exe"
cp "$frame_exe" "$scratch/bare/bare_frame.exe"
cp "$plimo_exe" "$scratch/plimo/Plimo.exe"
# Stripped, as the package ships them (cmake --install --strip): Wine reads a MinGW image's
# sections whole, the build's debugging sections too.
strip_tool=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
if [ -n "$strip_tool" ] && [ -x "$strip_tool" ]; then
    "$strip_tool" "$scratch/bare/bare_window.exe" "$scratch/bare/bare_frame.exe" "$scratch/plimo/Plimo.exe"
else
    echo "startup-wine.sh: note: no strip in $build/CMakeCache.txt; timing the programs as built" >&2
fi

# Each program from its own folder, as a user starts it.
launch() { cd "$(dirname "$1")" && exec wine "./$(basename "$1")" "${@:2}"; }
show_deadline=60
. "$top/bench/startup-lib.sh"

# Untimed: warm the caches, and let Plimo.exe write its Plimo.ini.
run_once bare_window "$scratch/bare/bare_window.exe" >/dev/null
run_once bare_window_label "$scratch/bare/bare_window.exe" --label >/dev/null
run_once bare_window_frame "$scratch/bare/bare_frame.exe" --frame >/dev/null
run_once FrameForm "$scratch/plimo/Plimo.exe" >/dev/null
: >"$scratch/bare.times"; : >"$scratch/label.times"; : >"$scratch/frame.times"; : >"$scratch/plimo.times"
timed_bare() { timed_run bare bare_window "$scratch/bare/bare_window.exe"; }
timed_label() { timed_run label bare_window_label "$scratch/bare/bare_window.exe" --label; }
timed_frame() { timed_run frame bare_window_frame "$scratch/bare/bare_frame.exe" --frame; }
timed_plimo() { timed_run plimo FrameForm "$scratch/plimo/Plimo.exe"; }
# Each first in turn, so that drift falls on all alike.
measure_rounds "$runs" "bare plimo frame label" "frame plimo label bare" \
    "label plimo frame bare" "plimo frame bare label"
bare_shown=$(shown_ms bare) bare_closed=$(closed_ms bare)
label_shown=$(shown_ms label) label_closed=$(closed_ms label)
frame_shown=$(shown_ms frame) frame_closed=$(closed_ms frame)
plimo_shown=$(shown_ms plimo) plimo_closed=$(closed_ms plimo)
echo "Start-up under Wine, median of $runs runs each (ms from process start):"
printf '  %-20s shown %7s   closed %7s\n' bare_window.exe "$bare_shown" "$bare_closed"
printf '  %-20s shown %7s   closed %7s   (reference: with the two faces)\n' "bare_window --label" "$label_shown" "$label_closed"
printf '  %-20s shown %7s   closed %7s   (the same window in plain Win32)\n' "bare_window --frame" "$frame_shown" "$frame_closed"
printf '  %-20s shown %7s   closed %7s   (every run with Plimo.ini present)\n' Plimo.exe "$plimo_shown" "$plimo_closed"
ratio "$plimo_shown" "$bare_shown" "Plimo.exe, start to shown:" bare_window.exe 1.1
ratio "$plimo_closed" "$bare_closed" "Plimo.exe, start to shown to closed:" bare_window.exe 1.1
ratio "$plimo_shown" "$label_shown" "Plimo.exe, start to shown:" "bare_window.exe --label"
ratio "$plimo_closed" "$label_closed" "Plimo.exe, start to shown to closed:" "bare_window.exe --label"
ratio "$plimo_shown" "$frame_shown" "Plimo.exe, start to shown:" "bare_window.exe --frame"
ratio "$plimo_closed" "$frame_closed" "Plimo.exe, start to shown to closed:" "bare_window.exe --frame"
