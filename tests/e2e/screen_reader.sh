#!/usr/bin/env bash
# A screen reader reads the window through AT-SPI, as Orca does: the window is a frame named
# FrameForm; the captions, the button and the panels' paths (their names and texts) can be
# read; the text box is named by its caption; the font dialog's fields are named by their
# labels and its sample can be read; the error box's message can be read. On a session bus of
# its own, with accessibility turned on as Orca turns it on.
# Skipped when dbus-run-session, at-spi2-core or python3-pyatspi is missing.
if [ -z "${PLIMO_OWN_BUS:-}" ]; then
    if ! command -v dbus-run-session >/dev/null 2>&1; then
        echo "[screen_reader] SKIPPED: dbus-run-session is not installed (Debian package dbus-bin)"
        exit 77
    fi
    # Settings from memory: nothing of the user's (dconf) is read or written.
    PLIMO_OWN_BUS=1 GSETTINGS_BACKEND=memory exec dbus-run-session -- bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"

reader=$(dirname "$0")/screen_reader.py
python=""
for p in /usr/bin/python3 python3; do
    "$p" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null && python=$p && break
done
[ -n "$python" ] || skip "no Python with the AT-SPI bindings (Debian package python3-pyatspi)"
[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] ||
    skip "no accessibility bus (Debian package at-spi2-core)"
read_as_orca() { PATIENCE=$patience "$python" "$reader" "$@"; }
read_as_orca enable || fail "cannot turn accessibility on through the bus launcher"

key() { xdotool key --delay 100 "$@" || fail "xdotool could not press $*"; }

start_plimo
faults=$(read_as_orca window "$scratch/Plimo" "$ini") || fail "the window: $faults"
log "the window reads as it shows"
activate
key Tab space
faults=$(read_as_orca dialog) || fail "the font dialog: $faults"
log "the font dialog reads as it shows"
key Escape
close_plimo

# A bad value at start: the error box.
mapfile -t lines < <(app_lines 250 150 abc 380 0 "東京都特許許可局")
expected_ini "${lines[@]}" >"$ini" || fail "cannot write the parameter file"
"$scratch/Plimo" >>"$scratch/plimo.log" 2>&1 </dev/null &
plimo_pid=$!
faults=$(read_as_orca alert "'abc' は整数ではありません.") || fail "the error box: $faults"
log "the error box reads as it shows"
pass
