#!/usr/bin/env bash
# In a Wayland session that also offers an X display, the program chosen by no
# platform of the user's takes X: its window shows on the X display, where it
# can place itself, and comes back where it was left. The session is weston's,
# headless, beside the Xvfb display; without weston or Qt's Wayland platform
# the scenario is skipped (scripts/desktop-test.sh installs them).
. "$(dirname "$0")/lib.sh"

command -v weston >/dev/null 2>&1 || skip "weston is not installed (package weston)"
plugins=$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -n 1)
[ -n "$plugins" ] || skip "Qt's Wayland platform is not installed (package qt6-wayland)"

socket="plimo-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$scratch/weston.log" 2>&1 </dev/null &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; stop_plimo; drop_private_scratch' EXIT
listening() { [ -S "$XDG_RUNTIME_DIR/$socket" ]; }
poll listening || { cat "$scratch/weston.log" >&2; fail "weston did not come up"; }

# The session as a desktop's login sets it up: no platform chosen.
unset QT_QPA_PLATFORM
export WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland
store_app_ini 250 150 500 380 0 "東京都特許許可局"
for _ in 1 2; do
    start_plimo
    expect_normal_at "250 150 500 380"
    close_plimo
    expect_kept_ini
done
pass
