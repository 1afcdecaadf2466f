#!/usr/bin/env bash
# Started maximised from its file ten times: each time the window comes up
# maximised, a restore brings it to the stored outer bounds exactly, and closed
# maximised again it writes the bytes it read.
. "$(dirname "$0")/lib.sh"

mapfile -t lines < <(app_lines 250 150 500 380 2 "東京都特許許可局")
expected_ini "${lines[@]}" >"$ini" || fail "cannot write the parameter file"
keep_ini
for _ in $(seq 10); do
    start_plimo
    poll maximised_frame || fail "start $runs: not maximised: frame $(frame), state $(window_state | tr '\n' ' ')"
    wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
    poll normal_frame "250 150 500 380" ||
        fail "start $runs: restored to $(frame) (state $(window_state | tr '\n' ' ')), stored 250 150 500 380"
    wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximise"
    poll maximised_frame || fail "start $runs: not maximised again: frame $(frame)"
    close_plimo
    expect_kept_ini
done
pass
