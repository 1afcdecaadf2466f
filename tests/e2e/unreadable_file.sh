#!/usr/bin/env bash
# A parameter file that cannot be read when the window is shown: the error box
# names it and nothing is restored. A close while it is still unreadable is
# refused and the file kept; once it can be read, the close reads it first and
# writes the ten entries into its lines, so its header and the lines the window
# does not know are kept. Root reads any file, so as root Plimo runs as nobody
# from a folder of nobody's own; an ordinary user runs it as itself.
. "$(dirname "$0")/lib.sh"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null 2>&1 || skip "root reads any file, and setpriv (util-linux) is not installed to run Plimo as nobody"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    private_scratch nobody nogroup
fi

original=("$header" "Left=40" "Top=50" "Width=500" "Height=400" "WindowState=0"
    "適当な文字=残す文字" "Mine=kept as it is" "FontName=ＭＳ Ｐ明朝" "FontSize=18"
    "FontStyle=[fsBold,fsItalic]" "FontColor=16711680")
expected_ini "${original[@]}" >"$ini" || fail "cannot write $ini"
cp "$ini" "$scratch/before.ini"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$scratch"
chmod 0200 "$ini" # its owner may write it but not read it
"${as_user[@]}" test -r "$ini" && fail "Plimo's user can still read $ini"

box() { xdotool search --onlyvisible --name '^Plimo$' 2>/dev/null | head -n 1; }
has_box() { [ -n "$(box)" ]; }
no_box() { [ -z "$(box)" ]; }
dismiss_box() {
    local b
    b=$(box)
    press_in "$b" Return
    poll no_box || fail "the error box stays up"
}

log "start as $("${as_user[@]}" id -un)"
"${as_user[@]}" "$scratch/Plimo" >>"$scratch/plimo.log" 2>&1 </dev/null &
plimo_pid=$!
poll has_box || fail "no error box for the unreadable file"
dismiss_box
poll find_window --onlyvisible || fail "the window did not show after the error box"
poll settled || fail "the window did not settle"

log "close while the file is still unreadable"
wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
poll has_box || fail "a close over an unreadable file was not refused with an error box"
dismiss_box
kill -0 "$plimo_pid" 2>/dev/null || fail "Plimo ended although its close was refused"
chmod 0600 "$ini" # for cmp, when this script runs as the file's owner
cmp -s "$scratch/before.ini" "$ini" || fail "the refused close changed the file"

log "close once the file can be read"
close_plimo
# The window was never restored, so it stores its designed state over the
# file's values, in the file's own lines.
expect_ini "$header" "Left=193" "Top=126" "Width=465" "Height=355" "WindowState=0" \
    "適当な文字=東京都特許許可局" "Mine=kept as it is" "FontName=ＭＳ Ｐ明朝" "FontSize=18" \
    "FontStyle=[fsBold,fsItalic]" "FontColor=16711680"
pass
