#!/usr/bin/env bash
# The taskbar's entry: the program has one, bearing the application's title rather than the
# window's caption, as Windows' taskbar finds it (window_probe taskbar) and as Wine shows the
# program to the X desktop (the window skips the taskbar, the application's own window does
# not). Minimised with its minimise button, the application goes to that entry and the window
# hides, its state staying 0; restored from the entry, the window comes back where it was, and
# closed it writes what the Linux program writes.
. "$(dirname "$0")/lib.sh"

for tool in xprop xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done
entries() { wine_run "$scratch/window_probe.exe" taskbar FrameForm 2>/dev/null | tr -d '\r'; }
net_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
unmapped() { xwininfo -id "$wid" 2>/dev/null | grep -q IsUnMapped; }

start_plimo
[ "$(entries)" = Plimo ] || fail "the taskbar's entries are: $(entries)"
entry=$(taskbar_entry)
[ -n "$entry" ] || fail "the application has no window of its own under X"
[[ $(net_state "$wid") == *_NET_WM_STATE_SKIP_TASKBAR* ]] ||
    fail "the window has an entry of its own under X: $(net_state "$wid")"
[[ $(net_state "$entry") != *SKIP_TASKBAR* ]] ||
    fail "the application's window skips the taskbar: $(net_state "$entry")"
read -r left top width height _ <<<"$(rect)"

xdotool windowminimize "$wid" >/dev/null 2>&1 || fail "xdotool could not minimise the window"
poll state_is 1 || fail "not minimised: $(rect)"
[ "$(entries)" = "Plimo (minimised)" ] || fail "minimised, the taskbar's entries are: $(entries)"
poll unmapped || fail "the window still shows while the application is minimised"
restore_plimo
poll at_rect "$left $top $width $height 0" || fail "restored to $(rect), not to $left $top $width $height"
[ "$(entries)" = Plimo ] || fail "restored, the taskbar's entries are: $(entries)"
close_plimo
expect_app_ini "$left" "$top" "$width" "$height" 0 "東京都特許許可局"
pass
