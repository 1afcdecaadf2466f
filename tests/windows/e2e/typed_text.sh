#!/usr/bin/env bash
# Japanese text typed into the text box, which starts with its whole text selected: the typed
# text replaces it, a character CP932 cannot hold (the euro sign) is left out rather than turned
# into "?", and the text is stored in CP932 and comes back on the next start. Plimo.exe is
# stopped while xdotool types, as a busy machine may hold it: it reads every key only once all
# were pressed.
. "$(dirname "$0")/lib.sh"

typed="日本語€のテキスト"
shown="日本語のテキスト"
bind_keys "$typed"
start_plimo
poll active_window "$wid" || fail "the window did not become active"
kill -STOP "$plimo_pid" || fail "cannot stop Plimo.exe"
xdotool type --delay 50 "$typed"
status=$?
kill -CONT "$plimo_pid"
[ "$status" -eq 0 ] || fail "xdotool could not type"
poll edit_shows "$shown" || fail "the text box shows '$(edit_text)', not '$shown'"
close_plimo
expect_app_ini 193 126 465 355 0 "$shown"
keep_ini

start_plimo
edit_shows "$shown" || fail "start 2 shows '$(edit_text)', not '$shown'"
close_plimo
expect_kept_ini
pass
