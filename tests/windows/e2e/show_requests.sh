#!/usr/bin/env bash
# The show request the process is started with, as a shortcut set to "maximised" (3) or
# "minimised" (7) gives it: a first run started maximised seeds WindowState 2 with the designed
# bounds; started minimised the window waits minimised, and closed so it saves nothing, since it
# was never shown; restored, it is shown, and the stored state decides.
. "$(dirname "$0")/lib.sh"

start_plimo 3
poll state_is 2 || fail "started with show request 3, the window is not maximised: $(rect)"
close_plimo
expect_app_ini 193 126 465 355 2 "東京都特許許可局"
keep_ini

start_plimo 7
state_is 1 || fail "started with show request 7, the window is not minimised: $(rect)"
close_plimo
expect_kept_ini

start_plimo 7
restore_plimo
poll state_is 2 || fail "restored, the window does not take its stored state 2: $(rect)"
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
poll at_rect "193 126 465 355 0" || fail "restored to $(rect), not to 193 126 465 355"
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
pass
