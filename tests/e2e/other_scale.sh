#!/usr/bin/env bash
# A run at scale 2, where the 1280 x 1024 screen is 640 x 512 in the window's pixels: bounds
# that lie beyond it are brought onto it for the run and written back as they were stored,
# unless the user moves the window; the next run at scale 1 comes back where they say.
. "$(dirname "$0")/lib.sh"

text="東京都特許許可局"
# The frame wholly on the screen.
on_screen() {
    local x y w h
    read -r x y w h <<<"$(frame)"
    ((x >= 0 && y >= 0 && x + w <= 1280 && y + h <= 1024))
}

store_app_ini 700 560 465 355 0 "$text"
export QT_SCALE_FACTOR=2
start_plimo
poll on_screen || fail "at scale 2 the window is at $(frame), not on the screen"
close_plimo
expect_kept_ini

log "moved at scale 2"
start_plimo
read -r x y _ _ <<<"$(frame)"
xdotool windowmove "$wid" $((x - 20)) $((y - 20)) || fail "xdotool could not move the window"
poll settled || fail "the moved window did not settle"
close_plimo
[ "$(ini_bounds)" != "700 560 465 355" ] || fail "the window moved at scale 2 was stored at the old bounds"

log "scale 1"
store_app_ini 700 560 465 355 0 "$text"
unset QT_SCALE_FACTOR
start_plimo
expect_normal_at "700 560 465 355"
close_plimo
expect_kept_ini
pass
