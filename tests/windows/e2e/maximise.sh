#!/usr/bin/env bash
# Maximised and closed: WindowState 2 and the bounds the store held (the designed ones on a first
# run), as on Linux; the next start comes up maximised, and a restore brings it back to them.
. "$(dirname "$0")/lib.sh"

start_plimo
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximise"
poll state_is 2 || fail "not maximised: $(rect)"
poll settled || fail "the maximised window did not settle"
close_plimo
expect_app_ini 193 126 465 355 2 "東京都特許許可局"
keep_ini

start_plimo
poll state_is 2 || fail "start 2 is not maximised: $(rect)"
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
poll at_rect "193 126 465 355 0" || fail "restored to $(rect), not to 193 126 465 355"
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
pass
