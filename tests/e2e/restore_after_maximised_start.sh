#!/usr/bin/env bash
# Started from a file that says maximised, then restored by the user: the
# window returns to the stored outer bounds, and closing stores them unchanged
# (no growth by the frame at every maximised start).
. "$(dirname "$0")/lib.sh"

store_app_ini 250 150 500 380 2 "東京都特許許可局"
start_plimo
expect_maximised
restore_maximised "250 150 500 380"
close_plimo
expect_app_ini 250 150 500 380 0 "東京都特許許可局"
pass
