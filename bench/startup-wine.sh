#!/usr/bin/env bash
# Times Plimo.exe under Wine from process start to its window shown, and on to its exit after a
# close request sent as soon as it shows, beside a bare Win32 window (bench/bare_window_win32.cpp)
# of the same Windows build and, for reference, the same with a label and a text in Plimo's two
# Japanese faces (--label), under Wine too, in one run; prints the medians and the ratios.
# Runs under its own Xvfb and openbox (scripts/xvfb.sh), with a Wine prefix in the build folder
# whose server is kept running, so that each start pays for the program and not for the server.
#   bench/startup-wine.sh WINDOWS_BUILD_DIR [RUNS]      RUNS per program, default 15 (at least 10)
# Every timed run of Plimo.exe starts with its Plimo.ini present.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage() { echo "usage: bench/startup-wine.sh WINDOWS_BUILD_DIR [RUNS]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
build=$(cd "$1" && pwd)
runs=${2:-15}
[[ $runs =~ ^[0-9]+$ ]] && [ "$runs" -ge 10 ] || { echo "startup-wine.sh: RUNS must be 10 or more" >&2; exit 2; }
plimo_exe=$build/app/Plimo.exe bare_exe=$build/tests/windows/bare_window_win32.exe
for f in "$plimo_exe" "$bare_exe"; do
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
cp "$plimo_exe" "$scratch/plimo/Plimo.exe"

now_ns() { date +%s%N; }

# One run of EXE, whose window is named TITLE: "SHOWN_NS CLOSED_NS" from just before its start.
run_once() {
    local title=$1 exe=$2 t0 t1 t2 wid= rc
    shift 2
    t0=$(now_ns)
    (cd "$(dirname "$exe")" && exec wine "./$(basename "$exe")" "$@") >>"$scratch/app.log" 2>&1 &
    app_pid=$!
    local deadline=$((t0 + 60000000000))
    until wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1) && [ -n "$wid" ]; do
        kill -0 "$app_pid" 2>/dev/null || { echo "startup-wine.sh: $exe exited before showing its window" >&2; exit 1; }
        [ "$(now_ns)" -lt "$deadline" ] || { echo "startup-wine.sh: $exe showed no window within 60 s" >&2; exit 1; }
        sleep 0.002
    done
    t1=$(now_ns)
    wmctrl -i -c "$wid"
    rc=0; wait "$app_pid" || rc=$?
    t2=$(now_ns)
    app_pid=
    [ $rc -eq 0 ] || { echo "startup-wine.sh: $exe exited with status $rc" >&2; exit 1; }
    echo "$((t1 - t0)) $((t2 - t0))"
}

median_ms() {
    sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1e6 }'
}

# Untimed: warm the caches, and let Plimo.exe write its Plimo.ini.
run_once bare_window "$scratch/bare/bare_window.exe" >/dev/null
run_once bare_window_label "$scratch/bare/bare_window.exe" --label >/dev/null
run_once FrameForm "$scratch/plimo/Plimo.exe" >/dev/null
: >"$scratch/bare.times"; : >"$scratch/label.times"; : >"$scratch/plimo.times"
timed_bare() { sleep 0.1; run_once bare_window "$scratch/bare/bare_window.exe" >>"$scratch/bare.times"; }
timed_label() { sleep 0.1; run_once bare_window_label "$scratch/bare/bare_window.exe" --label >>"$scratch/label.times"; }
timed_plimo() { sleep 0.1; run_once FrameForm "$scratch/plimo/Plimo.exe" >>"$scratch/plimo.times"; }
for i in $(seq "$runs"); do
    # Each first in turn, so that drift falls on all alike.
    case $((i % 3)) in
        1) timed_bare; timed_plimo; timed_label ;;
        2) timed_plimo; timed_label; timed_bare ;;
        0) timed_label; timed_bare; timed_plimo ;;
    esac
    printf '.' >&2
done
echo >&2
bare_shown=$(cut -d' ' -f1 "$scratch/bare.times" | median_ms)
bare_closed=$(cut -d' ' -f2 "$scratch/bare.times" | median_ms)
label_shown=$(cut -d' ' -f1 "$scratch/label.times" | median_ms)
label_closed=$(cut -d' ' -f2 "$scratch/label.times" | median_ms)
plimo_shown=$(cut -d' ' -f1 "$scratch/plimo.times" | median_ms)
plimo_closed=$(cut -d' ' -f2 "$scratch/plimo.times" | median_ms)
echo "Start-up under Wine, median of $runs runs each (ms from process start):"
printf '  %-20s shown %7s   closed %7s\n' bare_window.exe "$bare_shown" "$bare_closed"
printf '  %-20s shown %7s   closed %7s   (reference: with the two faces)\n' "bare_window --label" "$label_shown" "$label_closed"
printf '  %-20s shown %7s   closed %7s   (every run with Plimo.ini present)\n' Plimo.exe "$plimo_shown" "$plimo_closed"
awk -v a="$plimo_shown" -v b="$bare_shown" 'BEGIN { r = a / b; printf "  Plimo.exe, start to shown: %.2fx bare_window.exe (target 1.1x) %s\n", r, (r <= 1.1) ? "OK" : "MISSED" }'
awk -v a="$plimo_closed" -v b="$bare_closed" 'BEGIN { r = a / b; printf "  Plimo.exe, start to shown to closed: %.2fx bare_window.exe (target 1.1x) %s\n", r, (r <= 1.1) ? "OK" : "MISSED" }'
awk -v a="$plimo_shown" -v b="$label_shown" 'BEGIN { printf "  Plimo.exe, start to shown: %.2fx bare_window.exe --label\n", a / b }'
awk -v a="$plimo_closed" -v b="$label_closed" 'BEGIN { printf "  Plimo.exe, start to shown to closed: %.2fx bare_window.exe --label\n", a / b }'
