#!/usr/bin/env bash
# The font button, reached with Tab from the text box, opens the system's font dialog on the text
# box's font: cancelled, it changes nothing; confirmed with strike-out ticked (a click on the box),
# the choice is stored and comes back on the next start.
. "$(dirname "$0")/lib.sh"

dialog_up() { [ -n "$(control_at 1040)" ]; }
dialog_gone() { ! dialog_up; }
# The centre of the font dialog's control ID on the screen (1040: strike-out).
control_at() { wine_run "$scratch/window_probe.exe" dialog-control "$1" 2>/dev/null | tr -d '\r'; }
key() { xdotool key --delay 100 "$@" || fail "xdotool could not press $*"; }

start_plimo
poll active_window "$wid" || fail "the window did not become active"
# Panels are no tab stops: one Tab goes from the text box to the button.
key Tab space
poll dialog_up || fail "no font dialog after Tab and Space: the focus did not reach Button1?"
key Escape
poll dialog_gone || fail "Escape did not close the font dialog"
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"

start_plimo
poll active_window "$wid" || fail "the window did not become active"
key Tab space
poll dialog_up || fail "no font dialog the second time"
read -r x y <<<"$(control_at 1040)"
xdotool mousemove "$x" "$y" click 1 || fail "xdotool could not click the strike-out box"
sleep 0.5
key Return
poll dialog_gone || fail "Return did not close the font dialog"
close_plimo
face=$(iconv -f CP932 -t UTF-8 "$ini" | tr -d '\r' | sed -n 's/^FontName=//p')
log "the dialog gave the face $face"
expect_app_ini 193 126 465 355 0 "東京都特許許可局" "ＭＳ Ｐ明朝" 18 "[fsBold,fsItalic,fsStrikeOut]"
keep_ini

start_plimo
close_plimo
expect_kept_ini
pass
