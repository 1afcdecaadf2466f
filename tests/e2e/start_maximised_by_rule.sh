#!/usr/bin/env bash
# An openbox rule maximises Plimo's window at every start, from the first one
# on, before the window was ever framed normal. Restored by the user, it comes
# to the designed outer bounds and then to the stored ones, run after run, and
# each later close writes the bytes it read.
. "$(dirname "$0")/lib.sh"

openbox_rule "<maximized>yes</maximized>"
for _ in $(seq 10); do
    start_plimo
    poll maximised_frame || fail "start $runs: not maximised: frame $(frame), state $(window_state | tr '\n' ' ')"
    wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
    poll normal_frame "193 126 465 355" ||
        fail "start $runs: restored to $(frame) (state $(window_state | tr '\n' ' ')), not to 193 126 465 355"
    close_plimo
    if [ "$runs" -eq 1 ]; then
        expect_app_ini 193 126 465 355 0 "東京都特許許可局"
        keep_ini
    fi
    expect_kept_ini
done
pass
