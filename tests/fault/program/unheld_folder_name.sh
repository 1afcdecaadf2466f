#!/usr/bin/env bash
# Plimo in a folder whose name code page 932 cannot hold: starting shows an error box that says
# so, the window still shows, and closing it writes no file anywhere.
# Called as: unheld_folder_name.sh PLIMO PROBE SCRATCH, on a display from scripts/xvfb.sh.
. "$(dirname "$0")/../../e2e/lib.sh"

error_box() { xdotool search --onlyvisible --name '^Plimo$' 2>/dev/null | head -n 1; }
has_error_box() { [ -n "$(error_box)" ]; }
no_error_box() { ! has_error_box; }

folder="$scratch/絵😀"
mkdir "$folder" && mv "$scratch/Plimo" "$folder/Plimo" || fail "cannot make $folder"
touch "$scratch/started"
"$folder/Plimo" >>"$scratch/plimo.log" 2>&1 </dev/null &
plimo_pid=$!
poll has_error_box || fail "no error box for a folder name the code page cannot hold"
box=$(error_box)
press_in "$box" Return
poll no_error_box || fail "the error box stays after OK"
poll find_window --onlyvisible || fail "the window did not show after the error box"
poll settled || fail "the window did not settle"

wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
poll exited || fail "Plimo still runs $patience s after it was asked to close"
wait "$plimo_pid"
status=$?
plimo_pid=""
[ "$status" -eq 0 ] || fail "Plimo exited with status $status"
written=$(find "$scratch" -newer "$scratch/started" -type f ! -name plimo.log)
[ -z "$written" ] || fail "files written although no path could be held: $written"
ls "$folder" | grep -q -v -x Plimo && fail "files beside the program: $(ls -A "$folder")"
pass
