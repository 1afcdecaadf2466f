#!/usr/bin/env bash
# Moved and resized as a user drags the window, then closed: the bounds that Windows reports for
# the window are stored, as the Linux program stores its frame's; the next start brings the
# window back there exactly.
. "$(dirname "$0")/lib.sh"

start_plimo
# wmctrl places the window manager's frame; Windows reports its own frame around the client.
move_window "0,300,200,520,400"
read -r left top width height state <<<"$(rect)"
log "moved to $left $top $width $height"
[ "$state" = 0 ] || fail "the moved window is in state $state"
close_plimo
expect_app_ini "$left" "$top" "$width" "$height" 0 "東京都特許許可局"
keep_ini

start_plimo
[ "$(rect)" = "$left $top $width $height 0" ] ||
    fail "start 2 came back at $(rect), not at $left $top $width $height"
close_plimo
expect_kept_ini
pass
