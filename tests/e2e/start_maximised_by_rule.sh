#!/usr/bin/env bash
# An openbox rule maximises Plimo's window at every start, from the first one
# on, before the window was ever framed normal. Restored by the user, it comes
# to the designed outer bounds and then to the stored ones, run after run, and
# each later close writes the bytes it read.
. "$(dirname "$0")/lib.sh"

openbox_rule "<maximized>yes</maximized>"
for _ in $(seq 10); do
    start_plimo
    expect_maximised
    restore_maximised "193 126 465 355"
    close_plimo
    expect_designed_then_kept
done
pass
