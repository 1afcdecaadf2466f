#!/usr/bin/env bash
# Moved, resized and typed into, then closed: the next start brings the window
# back at the same outer bounds with the text, and runs without changes leave
# Plimo.ini byte for byte as it was (no window creeping down a title bar).
. "$(dirname "$0")/lib.sh"

# Edit1 has the focus with its whole text selected, so typing replaces it.
text="hello 日本語"
bind_keys "$text"
start_plimo
activate
place 300 200 520 400
# xdotool reads the text in the locale's encoding; CI may have none set.
LC_ALL=C.UTF-8 xdotool type --delay 250 "$text" || fail "xdotool could not type"
sleep 0.5
close_plimo
stored=$(ini_value "適当な文字")
[ "$stored" = "$text" ] || fail "the text box's text was stored as '$stored', typed '$text'"
expect_app_ini 300 200 520 400 0 "$text"
cp "$ini" "$scratch/after-first.ini"

for run in 2 3; do
    start_plimo
    [ "$(frame)" = "300 200 520 400" ] ||
        fail "start $run: the window came up at $(frame), left at 300 200 520 400"
    close_plimo
    cmp -s "$scratch/after-first.ini" "$ini" || {
        echo "--- before start $run" >&2
        show_ini "$scratch/after-first.ini" >&2
        fail "start $run and a close without changes altered Plimo.ini"
    }
done
pass
