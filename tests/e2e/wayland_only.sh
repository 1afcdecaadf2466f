#!/usr/bin/env bash
# A Wayland session with no X display: the program runs on Qt's Wayland platform, where the
# compositor places its window. What it asks of the compositor is read from weston's own
# protocol log: the stored size, exactly (the compositor draws no frame, the program's own
# frame is inside it), and the stored state. Bounds on no monitor are no reason to change the
# size. Nothing here can ask the window to close under headless weston (it has no input and no
# command for it), so the close is not tested here; a program that is killed leaves the file
# as it was. Without weston or Qt's Wayland platform the scenario is skipped.
#   wayland_only.sh PLIMO SCRATCH
set -uo pipefail
plimo=$1
scratch=$2
name=wayland_only
patience=20
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
fail_prefix="[$name] FAILED: "
log() { echo "[$name] $*"; }
skip() {
    echo "[$name] SKIPPED: $*"
    exit 77
}

for tool in weston weston-debug; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (package weston)"
done
find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | grep -q . ||
    skip "Qt's Wayland platform is not installed (package qt6-wayland)"

rm -rf "$scratch" && mkdir -p "$scratch/runtime" || fail "cannot create $scratch"
chmod 700 "$scratch/runtime"
cp "$plimo" "$scratch/Plimo" || fail "cannot copy $plimo"
ini="$scratch/Plimo.ini"
export XDG_RUNTIME_DIR="$scratch/runtime" WAYLAND_DISPLAY=plimo-wayland XDG_SESSION_TYPE=wayland
unset DISPLAY QT_QPA_PLATFORM SESSION_MANAGER QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

weston_pid="" reader_pid="" plimo_pid=""
stop() {
    local pid
    for pid in "$plimo_pid" "$reader_pid" "$weston_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    plimo_pid="" reader_pid="" weston_pid=""
}
on_fail() {
    echo "--- Plimo's output"
    cat "$scratch/plimo.log" 2>/dev/null
    echo "--- what it asked"
    grep -E 'xdg_(toplevel|surface)' "$scratch/proto.log" 2>/dev/null | tail -n 20
    stop
}
trap stop EXIT

# The output is 1024x640; the debug protocol lets weston-debug stream every request and event.
weston --backend=headless-backend.so --width=1024 --height=640 --socket="$WAYLAND_DISPLAY" \
    --idle-time=0 --debug >"$scratch/weston.log" 2>&1 </dev/null &
weston_pid=$!
listening() { [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; }
poll listening || { cat "$scratch/weston.log" >&2; fail "weston did not come up"; }

header="Plimo.exe 環境設定ファイル --- このファイルは、編集しないで下さい。"
store() { # LEFT TOP WIDTH HEIGHT STATE
    printf '%s\r\n' "$header" "Left=$1" "Top=$2" "Width=$3" "Height=$4" "WindowState=$5" \
        "適当な文字=東京都特許許可局" "FontName=ＭＳ Ｐ明朝" "FontSize=18" \
        "FontStyle=[fsBold,fsItalic]" "FontColor=16711680" | iconv -f UTF-8 -t CP932 >"$ini" ||
        fail "cannot write the parameter file"
    cp "$ini" "$scratch/kept.ini"
}
# This run's part of the log, from line $from on.
this_run() { tail -n "+$from" "$scratch/proto.log"; }
asked() { this_run | grep -E "$1" | cut -d' ' -f5- | tail -n 1; }
weston-debug proto >"$scratch/proto.log" 2>&1 &
reader_pid=$!
sleep 1 # time to subscribe: a run it missed fails below as one that never showed

# Stored bounds and state, and what the main window must ask: the size of its window
# geometry (frame included) and whether it asks to be maximised or minimised.
cases=(
    "250 150 500 380 0|set_window_geometry\(0, 0, 500, 380\)|"
    "1999 1499 460 300 0|set_window_geometry\(0, 0, 460, 300\)|"
    "250 150 500 380 2|set_window_geometry\(0, 0, 1024, [0-9]+\)|set_maximized"
    "250 150 500 380 1||set_minimized"
)
for case in "${cases[@]}"; do
    IFS='|' read -r stored geometry state <<<"$case"
    read -r -a bounds <<<"$stored"
    store "${bounds[@]}"
    from=$(($(wc -l <"$scratch/proto.log") + 1))
    (cd "$scratch" && exec ./Plimo) >"$scratch/plimo.log" 2>&1 </dev/null &
    plimo_pid=$!
    titled() { this_run | grep -q 'set_title("FrameForm")'; }
    poll titled || fail "$stored: the main window never showed"
    if [ -n "$geometry" ]; then
        sized() { [[ $(asked 'set_window_geometry') =~ $geometry ]]; }
        poll sized || fail "$stored: the window asked $(asked set_window_geometry), not $geometry"
    fi
    if [ -n "$state" ]; then
        stated() { this_run | grep -q "xdg_toplevel@[0-9]*\.$state()"; }
        poll stated || fail "$stored: the window never asked $state"
    else
        sleep 1
        ! this_run | grep -qE 'set_(maximized|minimized)' ||
            fail "$stored: a normal window asked $(asked 'set_(maximized|minimized)')"
    fi
    kill -0 "$plimo_pid" 2>/dev/null || fail "$stored: the program ended"
    [ ! -s "$scratch/plimo.log" ] || fail "$stored: the program said $(head -n 3 "$scratch/plimo.log")"
    kill "$plimo_pid"
    wait "$plimo_pid" 2>/dev/null
    plimo_pid=""
    cmp -s "$ini" "$scratch/kept.ini" || fail "$stored: the file changed though nothing saved"
    log "$stored: $(asked 'set_window_geometry|set_maximized|set_minimized')"
done
log "passed"
