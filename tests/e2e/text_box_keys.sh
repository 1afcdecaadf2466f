#!/usr/bin/env bash
# Keys typed into the text box without an input method: Alt with a letter types
# nothing; a character the code page cannot hold (€) is left out alone, with a
# note under the box that takes no focus, so typing goes on; the rest is stored.
. "$(dirname "$0")/lib.sh"

key() { xdotool key --delay 100 "$@" || fail "xdotool could not press $*"; }
type_text() { xdotool type --delay 100 "$1" || fail "xdotool could not type $1"; }
# The program's visible tooltip-type window, the note.
note_up() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$plimo_pid" 2>/dev/null); do
        "$probe" atoms "$w" _NET_WM_WINDOW_TYPE | grep -qx _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
    done
    return 1
}

bind_keys 'a€bcd'
start_plimo
activate
note_up && fail "a note shows before anything was typed"
key End alt+s alt+x
type_text 'a€b'
poll note_up || fail "no note under the box for the euro sign left out"
is_active || fail "the note took the focus from the window"
type_text 'cd'
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局abcd"
pass
