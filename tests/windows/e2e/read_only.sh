#!/usr/bin/env bash
# A read-only Plimo.ini: the close is refused with the error box (the application's title), whose
# default keeps the window open, and the file keeps its bytes; once writable, a close saves. A
# second time the box's other choice closes without saving, and the file keeps its bytes.
. "$(dirname "$0")/lib.sh"

start_plimo
close_plimo
keep_ini
chmod a-w "$ini" || fail "cannot make Plimo.ini read-only"

start_plimo
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximise"
poll state_is 2 || fail "not maximised: $(rect)"
wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
poll has_error_box || fail "no error box after a close over a read-only file"
sleep 1
exited && fail "Plimo.exe ended although its save failed"
expect_kept_ini
log "the error box is up; OK pressed"
press_in "$(error_box)" Return
no_box() { ! has_error_box; }
poll no_box || fail "the error box stays up"
find_window --onlyvisible || fail "the window went with the error box"

chmod u+w "$ini" || fail "cannot make Plimo.ini writable"
close_plimo
expect_app_ini 193 126 465 355 2 "東京都特許許可局"
keep_ini

chmod a-w "$ini" || fail "cannot make Plimo.ini read-only"
start_plimo
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
poll state_is 0 || fail "not restored: $(rect)"
wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
poll has_error_box || fail "no error box after a close over a read-only file"
log "the error box is up; close without saving chosen"
press_in "$(error_box)" alt+n
poll exited || fail "Plimo.exe still runs after closing without saving was chosen"
wait "$plimo_pid" || fail "Plimo.exe exited with status $?"
plimo_pid=""
expect_kept_ini
pass
