#!/usr/bin/env bash
# Log-off: the session's question (WM_QUERYENDSESSION) runs the close's save and is answered yes,
# and the session's end (WM_ENDSESSION) ends the program without saving again. Over a read-only
# file the save fails: the error box shows, the answer is no, and the window stays.
. "$(dirname "$0")/lib.sh"

end_session() { wine_run "$scratch/window_probe.exe" endsession FrameForm 2>/dev/null | tr -d '\r'; }

start_plimo
move_window "0,250,150,500,380"
read -r left top width height _ <<<"$(rect)"
answer=$(end_session)
[ "$answer" = yes ] || fail "the session's question was answered '$answer', not yes"
poll exited || fail "Plimo.exe still runs $patience s after the session ended"
wait "$plimo_pid" || fail "Plimo.exe exited with status $? at the session's end"
plimo_pid=""
expect_app_ini "$left" "$top" "$width" "$height" 0 "東京都特許許可局"
keep_ini

chmod a-w "$ini" || fail "cannot make Plimo.ini read-only"
start_plimo
end_session >"$scratch/answer" &
asking=$!
poll has_error_box || fail "no error box when the session's save failed"
log "the error box is up; OK pressed"
press_in "$(error_box)" Return
wait "$asking"
[ "$(cat "$scratch/answer")" = no ] || fail "the session's question was answered '$(cat "$scratch/answer")', not no"
exited && fail "Plimo.exe ended although it refused the session's end"
expect_kept_ini
chmod u+w "$ini" || fail "cannot make Plimo.ini writable"
close_plimo
expect_kept_ini
pass
