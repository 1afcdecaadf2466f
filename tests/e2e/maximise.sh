#!/usr/bin/env bash
# Closed while maximised: WindowState=2 and the bounds the window is restored to (those it had
# before it was maximised); the next start comes up maximised, restores to them, and closing it
# maximised changes nothing.
. "$(dirname "$0")/lib.sh"

start_plimo
activate
place 250 150 500 380
close_plimo
expect_app_ini 250 150 500 380 0 "東京都特許許可局"

start_plimo
[ "$(frame)" = "250 150 500 380" ] || fail "start 2: the window came up at $(frame), left at 250 150 500 380"
# Bounds taken during the run before maximising are the ones it is restored to.
place 400 300 480 360
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximise"
poll maximised_frame || fail "the window did not maximise: frame $(frame), state $(window_state | tr '\n' ' ')"
sleep 0.5
close_plimo
expect_app_ini 400 300 480 360 2 "東京都特許許可局"

start_plimo
poll maximised_frame || fail "start 3: the window is not maximised: frame $(frame), state $(window_state | tr '\n' ' ')"
sleep 0.5
close_plimo
expect_app_ini 400 300 480 360 2 "東京都特許許可局"
pass
