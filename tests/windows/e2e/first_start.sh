#!/usr/bin/env bash
# First start without a parameter file, closed at once: Plimo.ini holds the header line and the
# ten entries of the window as designed, byte for byte what the Linux program writes; the next
# start comes back at those bounds and, closed at once, leaves the bytes as they were.
. "$(dirname "$0")/lib.sh"

[ ! -e "$ini" ] || fail "the scratch folder already holds Plimo.ini"
start_plimo
[ "$(rect)" = "193 126 465 355 0" ] || fail "the window came up at $(rect), designed 193 126 465 355"
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
keep_ini

start_plimo
[ "$(rect)" = "193 126 465 355 0" ] || fail "start 2 came back at $(rect), not at 193 126 465 355"
close_plimo
expect_kept_ini
pass
