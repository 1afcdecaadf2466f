#!/usr/bin/env bash
# Started from a file that says maximised, then restored by the user: the
# window returns to the stored outer bounds, and closing stores them unchanged
# (no growth by the frame at every maximised start).
. "$(dirname "$0")/lib.sh"

mapfile -t lines < <(app_lines 250 150 500 380 2 "東京都特許許可局")
expected_ini "${lines[@]}" >"$ini" || fail "cannot write the parameter file"

start_plimo
poll is_maximised || fail "the window is not maximised: state $(window_state | tr '\n' ' ')"
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
poll normal_frame "250 150 500 380" ||
    fail "restored, the window is at $(frame) (state $(window_state | tr '\n' ' ')), not at the stored 250 150 500 380"
close_plimo
expect_app_ini 250 150 500 380 0 "東京都特許許可局"
pass
