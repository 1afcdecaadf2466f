#!/usr/bin/env bash
# An openbox rule starts Plimo's window minimised every time, from the first
# start on, so it is never framed normal before it is closed or restored. Ten
# runs, every other one restored by the user: the stored bounds stay the
# designed outer bounds, a restored window is at them, and each close writes
# the bytes the first one wrote.
. "$(dirname "$0")/lib.sh"

openbox_rule "<iconic>yes</iconic>"
for _ in $(seq 10); do
    start_plimo_minimised
    if ((runs % 2 == 0)); then
        restore_minimised
        poll normal_frame "193 126 465 355" ||
            fail "start $runs: restored to $(frame) (state $(window_state | tr '\n' ' ')), not to 193 126 465 355"
    fi
    close_plimo
    expect_designed_then_kept
done
pass
