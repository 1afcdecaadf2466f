#!/usr/bin/env bash
# The error box is a dialog of the main window, transient for it, both when a
# bad value stops the restore before the window is first shown and when a
# save fails at close.
. "$(dirname "$0")/lib.sh"

box() { xdotool search --onlyvisible --name '^Plimo$' 2>/dev/null | head -n 1; }
has_box() { [ -n "$(box)" ]; }
no_box() { [ -z "$(box)" ]; }

# The box that shows is a dialog transient for the window "FrameForm".
expect_dialog_box() {
    local b main
    poll has_box || fail "no error box $1"
    b=$(box)
    find_window || fail "no window FrameForm to own the error box $1"
    main=$wid
    [ "$("$probe" transient "$b")" = "$main" ] ||
        fail "the error box $1 is transient for '$("$probe" transient "$b")', not for $main"
    "$probe" atoms "$b" _NET_WM_WINDOW_TYPE | grep -qx _NET_WM_WINDOW_TYPE_DIALOG ||
        fail "the error box $1 is not a dialog: $("$probe" atoms "$b" _NET_WM_WINDOW_TYPE | tr '\n' ' ')"
    press_in "$b" Return
    poll no_box || fail "the error box stays up"
}

mapfile -t lines < <(app_lines 250 150 abc 380 0 "東京都特許許可局")
expected_ini "${lines[@]}" >"$ini" || fail "cannot write the parameter file"
log "start over a bad Width"
"$scratch/Plimo" >>"$scratch/plimo.log" 2>&1 </dev/null &
plimo_pid=$!
expect_dialog_box "at start"
poll find_window --onlyvisible || fail "the window did not show after the error box"
poll settled || fail "the window did not settle"

log "close while the file's name is taken by a folder"
rm -f "$ini" && mkdir "$ini" || fail "cannot put a folder in the file's place"
wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
expect_dialog_box "at close"
kill -0 "$plimo_pid" 2>/dev/null || fail "Plimo ended although its save failed"
rmdir "$ini" || fail "cannot remove the folder"
close_plimo
# The bad Width alone keeps its designed value.
expect_app_ini 250 150 465 380 0 "東京都特許許可局"
pass
