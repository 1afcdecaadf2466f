#!/usr/bin/env bash
# The font button, reached with Tab from the text box: a cancelled dialog
# changes nothing, a confirmed one with strike-out is stored and comes back.
. "$(dirname "$0")/lib.sh"

# The program's other visible window named "フォント", if there is one. By the
# EWMH name: xdotool's --name misses Japanese titles when there is no locale.
dialog_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$plimo_pid" 2>/dev/null); do
        [ "$w" != "$wid" ] && [ "$("$probe" name "$w")" = "フォント" ] && echo "$w" && return 0
    done
    return 1
}
dialog=""
dialog_up() { dialog=$(dialog_window) && [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ]; }
dialog_gone() { ! dialog_window >/dev/null; }
key() { xdotool key --delay 100 "$@" || fail "xdotool could not press $*"; }

start_plimo
activate
# Panels are no tab stops: one Tab goes from the text box to the button.
key Tab space
poll dialog_up || fail "no active font dialog after Tab and Space: the focus did not reach Button1?"
key alt+k Escape
poll dialog_gone || fail "Escape did not close the font dialog"
poll is_active || fail "the window did not get the focus back"
key space
poll dialog_up || fail "no active font dialog the second time"
# Had the cancelled strike-out been kept, this would turn it off again.
key alt+k Return
poll dialog_gone || fail "Return did not close the font dialog"
poll is_active || fail "the window did not get the focus back"
close_plimo

style=$(ini_value FontStyle)
[ "$style" = "[fsBold,fsItalic,fsStrikeOut]" ] ||
    fail "FontStyle=$style after a cancelled and a confirmed strike-out"
mapfile -t lines < <(app_lines 193 126 465 355 0 "東京都特許許可局")
lines[9]="FontStyle=[fsBold,fsItalic,fsStrikeOut]"
expect_ini "${lines[@]}"
cp "$ini" "$scratch/after-first.ini"

start_plimo
close_plimo
cmp -s "$scratch/after-first.ini" "$ini" || fail "strike-out did not come back on the next start"
pass
