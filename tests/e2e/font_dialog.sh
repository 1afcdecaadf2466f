#!/usr/bin/env bash
# The font button, reached with Tab from the text box: a cancelled dialog
# changes nothing, a confirmed one with strike-out is stored and comes back.
# The dialog is one of the window's, keeps its size, and no Alt+letter but the
# shortcuts does anything in it.
. "$(dirname "$0")/lib.sh"

dialog=""
dialog_up() { dialog=$(dialog_window) && [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ]; }
dialog_gone() { ! dialog_window >/dev/null; }
key() { xdotool key --delay 100 "$@" || fail "xdotool could not press $*"; }
dialog_size() { "$probe" geometry "$dialog" | awk '{ print $4 "x" $5 }'; }
# The dialog's size, once it has held still for half a second.
steady_size() {
    local a
    a=$(dialog_size) && sleep 0.5 && [ "$(dialog_size)" = "$a" ] && echo "$a"
}

start_plimo
activate
# Panels are no tab stops: one Tab goes from the text box to the button.
key Tab space
poll dialog_up || fail "no active font dialog after Tab and Space: the focus did not reach Button1?"
# A dialog of the window, as users expect of a modal box: transient for it, of the
# dialog type, its frame offering to move and close it alone (Motif hints: functions
# and decorations; Qt's own ask for resizing). openbox keeps minimise for every
# window it frames, whatever the hints, but a dialog of fixed size cannot be
# maximised or resized.
[ "$("$probe" transient "$dialog")" = "$wid" ] || fail "the font dialog is not transient for the window"
"$probe" atoms "$dialog" _NET_WM_WINDOW_TYPE | grep -qx _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the font dialog is not of the dialog type"
read -r _ functions decorations _ <<<"$("$probe" values "$dialog" _MOTIF_WM_HINTS)"
[ -n "$functions" ] || fail "the font dialog gives the window manager no Motif hints"
# MWM_FUNC_RESIZE 2, MWM_FUNC_MINIMIZE 8, MWM_FUNC_MAXIMIZE 16, MWM_FUNC_CLOSE 32;
# MWM_DECOR_RESIZEH 4, MWM_DECOR_MINIMIZE 32, MWM_DECOR_MAXIMIZE 64
((functions & 26)) && fail "the font dialog asks to be resized, minimised or maximised: functions $functions"
((functions & 32)) || fail "the font dialog does not ask to be closed: functions $functions"
((decorations & 100)) && fail "the font dialog asks for resize handles or minimise or maximise buttons: decorations $decorations"
"$probe" atoms "$dialog" _NET_WM_ALLOWED_ACTIONS | grep -Eq 'MAXIMIZE|RESIZE' &&
    fail "the window manager lets the font dialog be maximised or resized: $("$probe" atoms "$dialog" _NET_WM_ALLOWED_ACTIONS | tr '\n' ' ')"
# The largest size and other faces keep the dialog's size.
size=$(steady_size) || fail "the font dialog does not hold still"
key alt+s ctrl+a 7 2 alt+f Down Down Down Down
[ "$(steady_size)" = "$size" ] || fail "the font dialog went from $size to $(dialog_size) at 72 points in other faces"
key alt+k Escape
poll dialog_gone || fail "Escape did not close the font dialog"
poll is_active || fail "the window did not get the focus back"
key space
poll dialog_up || fail "no active font dialog the second time"
# Alt with the first letter of a face, on the face list, must not pick it. Apart,
# as a list searches by all the letters typed in a short while.
for letter in f d m n p z; do
    key "alt+$letter"
    sleep 0.5
done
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
