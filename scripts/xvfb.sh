#!/usr/bin/env bash
# Runs a command on a private X display: Xvfb (1280x1024x24) with openbox on it.
#   scripts/xvfb.sh run COMMAND [ARGS...]
# DISPLAY is set for COMMAND; Xvfb and openbox are stopped afterwards, also when
# COMMAND fails or the script is interrupted. Exits with COMMAND's status.
# OPENBOX_RC names openbox's configuration file for COMMAND: it may write one
# there (window rules, say) and apply it with "openbox --reconfigure".
set -uo pipefail

usage() {
    echo "usage: scripts/xvfb.sh run COMMAND [ARGS...]" >&2
    exit 2
}
[ "${1:-}" = run ] || usage
shift
[ $# -gt 0 ] || usage

for tool in Xvfb openbox wmctrl; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "xvfb.sh: $tool is not installed (scripts/setup.sh test installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-xvfb.XXXXXX") || exit 1
xvfb_pid=""
wm_pid=""
cmd_pid=""

stop() {
    local pid
    for pid in $cmd_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || continue
        # Give it a moment to go; insist if it does not.
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
    echo "xvfb.sh: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Xvfb picks a free display number itself and writes it to the file once it
# accepts connections, so parallel runs never race for a number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 200); do
    read -r display <"$work/display" 2>/dev/null
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not report a display within 20 s"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

# A config home of our own keeps a user's openbox settings out of the run.
mkdir -p "$work/config/openbox"
export OPENBOX_RC="$work/config/openbox/rc.xml"
XDG_CONFIG_HOME="$work/config" openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
# openbox is ready once it announces itself to clients.
ready=""
for _ in $(seq 200); do
    if wmctrl -m >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox did not start"
    sleep 0.1
done
[ -n "$ready" ] || fail "openbox did not come up within 20 s"

# In the background, so that a signal to this script is handled at once.
"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=""
exit "$status"
