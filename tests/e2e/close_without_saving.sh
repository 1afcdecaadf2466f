#!/usr/bin/env bash
# Run from a folder its user may not write: the close is refused with the error box, whose
# default (Enter) keeps the window open; the box's "close without saving" (Alt+N) ends the
# program, and the file stays as it was. Root writes any folder, so as root Plimo runs as nobody
# from a folder of nobody's own; an ordinary user runs it as itself.
. "$(dirname "$0")/lib.sh"

if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null 2>&1 || skip "root writes any folder, and setpriv (util-linux) is not installed to run Plimo as nobody"
    plimo_runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    private_scratch nobody nogroup
fi

box() { xdotool search --onlyvisible --name '^Plimo$' 2>/dev/null | head -n 1; }
has_box() { [ -n "$(box)" ]; }
no_box() { [ -z "$(box)" ]; }
ask_close() { wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"; }

start_plimo
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
cp "$ini" "$scratch/before.ini"
chmod 0555 "$scratch"
"${plimo_runner[@]}" test -w "$scratch" && fail "Plimo's user can still write $scratch"

start_plimo
activate
place 260 170 480 360
ask_close
poll has_box || fail "a close that cannot save was not refused with an error box"
press_in "$(box)" Return
poll no_box || fail "the error box stays up after Enter"
sleep 0.5
exited && fail "Plimo ended although its save failed and the user kept the window open"
cmp -s "$scratch/before.ini" "$ini" || fail "the refused close changed the file"

log "close without saving"
ask_close
poll has_box || fail "the second close was not refused with an error box"
press_in "$(box)" alt+n
poll exited || fail "Plimo still runs after the box's close without saving"
wait "$plimo_pid"
status=$?
plimo_pid=""
[ "$status" -eq 0 ] || fail "Plimo exited with status $status"
cmp -s "$scratch/before.ini" "$ini" || fail "closing without saving changed the file"
chmod 0755 "$scratch"
pass
