#!/usr/bin/env bash
# Minimised with the minimise button and closed from the taskbar: the stored
# state is the one from before (normal) and the bounds are those the window
# returns to. Minimised, the window goes by the application's name.
. "$(dirname "$0")/lib.sh"

start_plimo
activate
place 320 180 480 370
xdotool windowminimize "$wid" || fail "xdotool could not minimise the window"
poll is_hidden || fail "the window is not minimised: state $(window_state | tr '\n' ' ')"
# A task list names it by its icon name, the application's; the caption stays.
[ "$("$probe" icon-name "$wid")" = Plimo ] || fail "icon name '$("$probe" icon-name "$wid")', not Plimo"
[ "$("$probe" name "$wid")" = FrameForm ] || fail "caption '$("$probe" name "$wid")', not FrameForm"
sleep 0.5
close_plimo
expect_app_ini 320 180 480 370 0 "東京都特許許可局"
pass
