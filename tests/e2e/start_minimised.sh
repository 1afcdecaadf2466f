#!/usr/bin/env bash
# Started minimised from its file ten times and closed from the task list each
# time: every close writes the bytes it read (the bounds do not grow by the
# frame). Then restored once: the window comes to the stored outer bounds.
. "$(dirname "$0")/lib.sh"

store_app_ini 250 150 500 380 1 "東京都特許許可局"
for _ in $(seq 10); do
    start_plimo_minimised
    close_plimo
    expect_kept_ini
done

start_plimo_minimised
restore_minimised
poll normal_frame "250 150 500 380" ||
    fail "restored to $(frame) (state $(window_state | tr '\n' ' ')), stored 250 150 500 380"
close_plimo
expect_app_ini 250 150 500 380 0 "東京都特許許可局"
pass
