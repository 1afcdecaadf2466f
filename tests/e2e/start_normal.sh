#!/usr/bin/env bash
# Started normal from its file ten times: the window comes up at the stored
# outer bounds every time, and each close writes the bytes it read.
. "$(dirname "$0")/lib.sh"

store_app_ini 250 150 500 380 0 "東京都特許許可局"
for _ in $(seq 10); do
    start_plimo
    at_frame "250 150 500 380" || fail "start $runs: the window came up at $(frame)"
    close_plimo
    expect_kept_ini
done
pass
