#!/usr/bin/env bash
# The built program without a display says so in one line on standard error and
# ends with status 1, not with Qt's abort and its plugin text; so does it in a
# Wayland session whose compositor does not answer (without an X display it runs
# on Wayland).
#   no_display.sh PLIMO SCRATCH
set -uo pipefail
plimo=$1
scratch=$2
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
fail_prefix="[no_display] FAILED: "

rm -rf "$scratch" && mkdir -p "$scratch/runtime" || fail "cannot create $scratch"
chmod 700 "$scratch/runtime"
cp "$plimo" "$scratch/Plimo" || fail "cannot copy $plimo"
# A display number that no server answers on.
unused=:$((9000 + $$ % 1000))
while [ -e "/tmp/.X11-unix/X${unused#:}" ]; do unused=:$((${unused#:} + 1)); done

# DISPLAY as given (empty: unset), the session's other variables, and the words
# the one line must hold.
cases=(
    "||DISPLAY is not set"
    "$unused||$unused"
    "|WAYLAND_DISPLAY=wayland-plimo-none|Failed to create wl_display"
    "|XDG_SESSION_TYPE=wayland|DISPLAY is not set"
)
for case in "${cases[@]}"; do
    IFS='|' read -r display session words <<<"$case"
    run=(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DISPLAY -u XDG_SESSION_TYPE
        XDG_RUNTIME_DIR="$scratch/runtime")
    [ -n "$display" ] && run+=(DISPLAY="$display")
    [ -n "$session" ] && run+=("$session")
    "${run[@]}" "$scratch/Plimo" >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    echo "[no_display] DISPLAY='$display' $session: status $status, said: $(cat "$scratch/err")"
    [ "$status" -eq 1 ] || fail "status $status, not 1"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "standard error holds $(wc -l <"$scratch/err") lines"
    grep -qF "$words" "$scratch/err" || fail "the line does not say '$words'"
    [ ! -s "$scratch/out" ] || fail "standard output is not empty"
    [ ! -e "$scratch/Plimo.ini" ] || fail "a parameter file was written"
done
echo "[no_display] passed"
