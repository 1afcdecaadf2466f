#!/usr/bin/env bash
# The installed Plimo as ordinary users, on the display that scripts/xvfb.sh set up.
#   package-test-users.sh first|again RESULTS USER...
# first: each user starts /usr/bin/Plimo, types a text of their own and closes the window; the
#   user's Plimo.ini must lie beside the user's copy in ~/.local/share/Plimo and hold the text.
#   RESULTS/USER.ini keeps the file.
# again: each user starts it once more and closes it unchanged; the copy that runs must be the
#   installed program (after an upgrade, the new one) and Plimo.ini must be as it was.
set -euo pipefail
phase=$1 results=$2
shift 2
patience=20
pid=""

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fail_prefix="package-test: FAILED: "
on_fail() { [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; }

gone() { ! kill -0 "$pid" 2>/dev/null; }

ini_value() {
    iconv -f CP932 -t UTF-8 "$1" | tr -d '\r' | sed -n "s/^$2=//p" | head -n 1
}

for user in "$@"; do
    home=$(getent passwd "$user" | cut -d: -f6)
    folder=$home/.local/share/Plimo
    ini=$folder/Plimo.ini
    # A login's environment and folder, nothing of ours.
    cd "$home"
    setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
        DISPLAY="$DISPLAY" LANG=C.UTF-8 Plimo >"$results/$user.$phase.log" 2>&1 </dev/null &
    pid=$!
    wid=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^FrameForm$' |
        head -n 1) || true
    [ -n "$wid" ] || fail "$user: no window within $patience s: $(cat "$results/$user.$phase.log")"
    exe=$(readlink "/proc/$pid/exe") || fail "$user: the program is gone"
    [ "$exe" = "$folder/Plimo" ] || fail "$user: runs $exe, not the copy in $folder"
    cmp -s "$exe" /usr/libexec/plimo/Plimo || fail "$user: the copy is not the installed program"
    [ "$(stat -c '%U %a' "$folder")" = "$user 700" ] ||
        fail "$user: $folder is $(stat -c '%U %a' "$folder")"
    if [ "$phase" = first ]; then
        xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || fail "$user: cannot activate"
        sleep 0.5
        # The text box has the focus with its text selected, so typing replaces it.
        xdotool type --delay 100 "text of $user" || fail "$user: xdotool could not type"
        sleep 0.5
    fi
    wmctrl -i -c "$wid" || fail "$user: wmctrl could not close the window"
    poll gone || fail "$user: still running $patience s after the close"
    wait "$pid" || fail "$user: exited with status $?: $(cat "$results/$user.$phase.log")"
    pid=""
    [ -f "$ini" ] || fail "$user: no Plimo.ini beside the copy"
    [ "$(stat -c %U "$ini")" = "$user" ] || fail "$user: Plimo.ini belongs to $(stat -c %U "$ini")"
    if [ "$phase" = first ]; then
        [ "$(ini_value "$ini" "適当な文字")" = "text of $user" ] ||
            fail "$user: Plimo.ini holds '$(ini_value "$ini" "適当な文字")'"
        cp -- "$ini" "$results/$user.ini"
    else
        cmp -s "$ini" "$results/$user.ini" || fail "$user: Plimo.ini changed"
    fi
    echo "package-test: $user ran $exe and keeps $ini"
done
