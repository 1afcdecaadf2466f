#!/usr/bin/env bash
# Moved, minimised with its minimise button and closed from the task list: the bounds it comes
# back to are stored and the state it had before (0), as on Linux; the next start brings it back
# there. A stored state 1 starts the window minimised, and closed so it writes the bytes it read.
. "$(dirname "$0")/lib.sh"

start_plimo
move_window "0,250,150,500,380"
read -r left top width height _ <<<"$(rect)"
xdotool windowminimize "$wid" >/dev/null 2>&1 || fail "xdotool could not minimise the window"
poll state_is 1 || fail "not minimised: $(rect)"
close_plimo
expect_app_ini "$left" "$top" "$width" "$height" 0 "東京都特許許可局"

mapfile -t lines < <(app_lines "$left" "$top" "$width" "$height" 1 "東京都特許許可局")
expected_ini "${lines[@]}" >"$ini" && keep_ini
start_plimo none minimised
poll state_is 1 || fail "a stored state 1 did not minimise the window: $(rect)"
close_plimo
expect_kept_ini

start_plimo none minimised
poll state_is 1 || fail "a stored state 1 did not minimise the window: $(rect)"
restore_plimo
poll at_rect "$left $top $width $height 0" || fail "restored to $(rect), not to $left $top $width $height"
close_plimo
expect_app_ini "$left" "$top" "$width" "$height" 0 "東京都特許許可局"
pass
