#!/usr/bin/env bash
# First start without a parameter file, closed at once: Plimo.ini holds the
# header line and the ten entries of the window as designed, and its bounds are
# the window's outer frame.
. "$(dirname "$0")/lib.sh"

[ ! -e "$ini" ] || fail "the scratch folder already holds Plimo.ini"
start_plimo
shown=$(frame)
close_plimo

read -r left top width height <<<"$(ini_bounds)"
log "stored bounds $left $top $width $height; the window's frame was $shown"
[ "$left $top $width $height" = "$shown" ] ||
    fail "stored bounds $left $top $width $height are not the window's frame $shown"
# openbox keeps a position the program asks for, and the designed outer size
# comes back whatever frame the WM draws.
[ "$left $top $width $height" = "193 126 465 355" ] ||
    fail "stored bounds $left $top $width $height, designed 193 126 465 355"
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
pass
