#!/usr/bin/env bash
# Started maximised from its file ten times: each time the window comes up
# maximised, a restore brings it to the stored outer bounds exactly, and closed
# maximised again it writes the bytes it read.
. "$(dirname "$0")/lib.sh"

store_app_ini 250 150 500 380 2 "東京都特許許可局"
for _ in $(seq 10); do
    start_plimo
    expect_maximised
    restore_maximised "250 150 500 380"
    wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximise"
    expect_maximised
    close_plimo
    expect_kept_ini
done
pass
