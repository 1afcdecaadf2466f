#!/usr/bin/env bash
# Plimo reads no command line, and Qt gets none of it either: its options
# would rename the window, mirror it or move it to another platform.
. "$(dirname "$0")/lib.sh"

start_plimo -qwindowtitle Hello -reverse -platform offscreen -style fusion -geometry 100x100+0+0
[ "$("$probe" name "$wid")" = FrameForm ] || fail "the caption is '$("$probe" name "$wid")'"
at_frame "193 126 465 355" || fail "the window came up at $(frame), designed 193 126 465 355"
close_plimo
expect_app_ini 193 126 465 355 0 "東京都特許許可局"
pass
