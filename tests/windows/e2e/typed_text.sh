#!/usr/bin/env bash
# Japanese text typed into the text box, which starts with its whole text selected: the typed
# text replaces it, a character CP932 cannot hold (the euro sign) is left out rather than turned
# into "?", and the text is stored in CP932 and comes back on the next start.
. "$(dirname "$0")/lib.sh"

typed="日本語€のテキスト"
start_plimo
poll active_window "$wid" || fail "the window did not become active"
# xdotool binds a spare key to each character no key types and binds it back at once; Wine
# reads the first new map too late for its key. The euro sign goes first: typed or lost, the
# box leaves it out.
xdotool type --delay 150 "€" || fail "xdotool could not type"
sleep 0.5
xdotool type --delay 150 "$typed" || fail "xdotool could not type"
sleep 1
close_plimo
expect_app_ini 193 126 465 355 0 "日本語のテキスト"
keep_ini

start_plimo
close_plimo
expect_kept_ini
pass
