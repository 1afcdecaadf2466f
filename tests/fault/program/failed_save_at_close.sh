#!/usr/bin/env bash
# Saves that fail when the window is closed: the error box shows, the window stays open, the
# parameter file keeps its bytes and no temporary file is left beside it; once the file can be
# written again, the next close saves what the window holds then.
# Called as: failed_save_at_close.sh PLIMO PROBE SCRATCH, on a display from scripts/xvfb.sh.
. "$(dirname "$0")/../../e2e/lib.sh"

error_box() { xdotool search --onlyvisible --name '^Plimo$' 2>/dev/null | head -n 1; }
has_error_box() { [ -n "$(error_box)" ]; }
no_error_box() { ! has_error_box; }

only_the_ini() {
    local names
    names=$(cd "$scratch" && ls -A | grep -v -x -e Plimo -e Plimo.ini -e plimo.log -e runtime \
        -e before.ini -e expected.ini)
    [ -z "$names" ] || fail "left beside the parameter file: $names"
}

# Asks the window to close while saving cannot work: the close must be refused.
refused_close() {
    wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
    poll has_error_box || fail "no error box after a failed save"
    sleep 0.5
    exited && fail "Plimo ended although its save failed"
    "$@"
    only_the_ini
    local box
    box=$(error_box)
    press_in "$box" Return
    poll no_error_box || fail "the error box stays after OK"
    exited && fail "Plimo ended when the error box was answered"
    log "close refused, error box answered"
}

unchanged() { cmp -s "$ini" "$scratch/before.ini" || fail "the parameter file changed"; }
is_folder() { [ -d "$ini" ] || fail "the folder in the file's place is gone"; }

start_plimo
activate
place 250 150 500 380
close_plimo
expect_app_ini 250 150 500 380 0 "東京都特許許可局"
cp "$ini" "$scratch/before.ini"

# A read-only file, as root too: refused, kept; writable again, saved.
chmod 0444 "$ini"
start_plimo
activate
place 300 200 480 360
refused_close unchanged
chmod 0644 "$ini"
close_plimo
expect_app_ini 300 200 480 360 0 "東京都特許許可局"
only_the_ini

# The file replaced by a folder while the program runs.
start_plimo
activate
place 320 220 470 350
mv "$ini" "$scratch/before.ini"
mkdir "$ini"
refused_close is_folder
rmdir "$ini"
close_plimo
expect_app_ini 320 220 470 350 0 "東京都特許許可局"
only_the_ini
pass
