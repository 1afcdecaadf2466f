#!/usr/bin/env bash
# A picture of the window under Wine, with openbox's frame, for people to look at: kept as
# plimo-wine.png in the scenario's folder. The window must come up as designed and close.
. "$(dirname "$0")/lib.sh"

start_plimo
poll active_window "$wid" || fail "the window did not become active"
xdotool key End || fail "xdotool could not press End"
sleep 1
# The window manager's frame is the window's parent.
frame=$(xwininfo -tree -id "$wid" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
[ -n "$frame" ] || fail "no frame around window $wid"
import -window "$frame" "$scratch/plimo-wine.png" || fail "cannot take the picture"
log "picture in $scratch/plimo-wine.png"
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
pass
