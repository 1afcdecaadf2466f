#!/usr/bin/env bash
# Log-off and shut-down against a real X11 session manager (xsmp_manager, over libSM and
# libICE), read back from the manager's protocol log: every save-yourself runs the close
# question once, whatever its save type; a failed save refuses a shut-down with one
# interaction; Die ends the program without a second save; a shut-down called off leaves the
# window open and a later close saves.
# Called as: session.sh PLIMO PROBE SCRATCH MANAGER (MANAGER "none" when it was not built).
manager_bin=${4:-none}
. "$(dirname "$0")/lib.sh"
[ -x "$manager_bin" ] || skip "the test session manager was not built (libsm-dev, libice-dev)"

sm_log="$scratch/xsmp.log"
manager_pid=""
# No ICE authority of the user's: the manager accepts local clients by host.
export ICEAUTHORITY="$scratch/iceauthority"

stop_manager() {
    if [ -n "$manager_pid" ]; then
        echo quit >&7 2>/dev/null
        exec 7>&-
        wait "$manager_pid" 2>/dev/null
    fi
    manager_pid=""
    unset SESSION_MANAGER
}
trap 'stop_plimo; stop_manager; drop_private_scratch' EXIT

start_manager() {
    rm -f "$scratch/xsmp.address" "$scratch/xsmp.in" "$sm_log"
    mkfifo "$scratch/xsmp.in" || fail "cannot make the manager's command pipe"
    "$manager_bin" "$scratch/xsmp.address" "$sm_log" <"$scratch/xsmp.in" \
        2>>"$scratch/xsmp.err" &
    manager_pid=$!
    exec 7>"$scratch/xsmp.in"
    poll test -s "$scratch/xsmp.address" || fail "the session manager did not start"
    SESSION_MANAGER=$(cat "$scratch/xsmp.address")
    export SESSION_MANAGER
}

tell() { echo "$*" >&7 || fail "the session manager is gone"; }
# Fails showing what the manager saw.
sm_fail() {
    { echo "--- protocol log"; cat "$sm_log"; } >&2
    fail "$@"
}
logged() { grep -qx -- "$1" "$sm_log" 2>/dev/null; }
registered() { grep -q '^RegisterClient' "$sm_log" 2>/dev/null; }

# What the protocol held after the last SaveYourself, one message a line.
since_save() { awk '/^SaveYourself type=/ { n = 0; delete m; next } { m[++n] = $0 }
    END { for (i = 1; i <= n; i++) print m[i] }' "$sm_log"; }

expect_since_save() {
    local want got
    want=$(printf '%s\n' "$@")
    got=$(since_save)
    if [ "$got" != "$want" ]; then
        { echo "--- expected after SaveYourself"; echo "$want"; } >&2
        sm_fail "the protocol differs"
    fi
}

error_box() { xdotool search --onlyvisible --name '^Plimo$' 2>/dev/null | head -n 1; }
has_error_box() { [ -n "$(error_box)" ]; }
no_error_box() { ! has_error_box; }
inode() { stat -c %i "$ini"; }

# Plimo started under the manager, registered, placed at the bounds given.
session_start() {
    start_manager
    start_plimo
    poll registered || fail "Plimo did not register with the session manager"
    activate
    place "$@"
}

# A shut-down that goes ahead: one save, a success, and Die ends the program without saving.
# shut_down TYPE STYLE FAST
shut_down() {
    local left=$((200 + RANDOM % 50)) saved
    log "shut-down: $*"
    session_start "$left" 160 490 370
    tell save "$1" shutdown "$2" "$3"
    poll logged "SaveYourselfDone success=True" || sm_fail "no successful SaveYourselfDone"
    expect_since_save "SaveYourselfDone success=True"
    expect_app_ini "$left" 160 490 370 0 "東京都特許許可局"
    saved=$(inode)
    tell die
    poll exited || fail "Plimo still runs after Die"
    wait "$plimo_pid"
    local status=$?
    plimo_pid=""
    [ "$status" -eq 0 ] || fail "Plimo exited with status $status after Die"
    [ "$(inode)" = "$saved" ] || fail "Plimo saved again on Die"
    stop_manager
}

# A save that fails while the manager allows errors to be shown: one error box, the shut-down
# cancelled in the one interaction, the file unchanged; writable again, a close saves.
# failed_save TYPE shutdown|checkpoint
failed_save() {
    log "failed save: $*"
    session_start 260 170 480 360
    cp "$ini" "$scratch/before.ini"
    chmod 0444 "$ini"
    tell save "$1" "$2" errors slow
    poll has_error_box || fail "no error box after a failed save"
    press_in "$(error_box)" Return
    poll logged "SaveYourselfDone success=False" || sm_fail "no failed SaveYourselfDone"
    if [ "$2" = shutdown ]; then
        expect_since_save "InteractRequest dialog=Error" Interact \
            "InteractDone cancelShutdown=True" ShutdownCancelled "SaveYourselfDone success=False"
    else
        expect_since_save "InteractRequest dialog=Error" Interact \
            "InteractDone cancelShutdown=False" "SaveYourselfDone success=False"
    fi
    sleep 0.5
    no_error_box || fail "a second error box came up"
    exited && fail "Plimo ended although its save failed"
    cmp -s "$ini" "$scratch/before.ini" || fail "the parameter file changed"
    chmod 0644 "$ini"
    place 270 180 470 350
    close_plimo
    expect_app_ini 270 180 470 350 0 "東京都特許許可局"
    stop_manager
}

# A save that fails, and the user chooses in the error box to close without saving: the
# window agrees, and closes once the manager has its answer, which ends the program (at a
# checkpoint too); the file stays as it was.
# close_without_saving TYPE shutdown|checkpoint
close_without_saving() {
    log "failed save, closed without saving: $*"
    session_start 260 170 480 360
    cp "$ini" "$scratch/before.ini"
    chmod 0444 "$ini"
    tell save "$1" "$2" errors slow
    poll has_error_box || fail "no error box after a failed save"
    press_in "$(error_box)" alt+n
    poll exited || fail "Plimo still runs after the box's close without saving"
    wait "$plimo_pid"
    local status=$?
    plimo_pid=""
    [ "$status" -eq 0 ] || fail "Plimo exited with status $status"
    poll logged "SaveYourselfDone success=True" || sm_fail "no SaveYourselfDone letting the shut-down go ahead"
    [ "$(since_save | head -n 3)" = "$(printf '%s\n' "InteractRequest dialog=Error" Interact \
        "InteractDone cancelShutdown=False")" ] || sm_fail "the interaction differs"
    cmp -s "$ini" "$scratch/before.ini" || fail "the parameter file changed"
    chmod 0644 "$ini"
    stop_manager
}

# The first run writes the file at the first save-yourself.
shut_down both errors slow
# What a session manager sends to everyone when it gets SIGTERM at system shut-down.
shut_down local none fast
shut_down global any slow

for row in "global shutdown" "both shutdown" "local shutdown" "both checkpoint"; do
    failed_save $row
done
close_without_saving both shutdown
close_without_saving global checkpoint

# A shut-down called off by the manager: the window stays, and a later close saves again.
log "shut-down called off"
session_start 240 150 500 380
tell save both shutdown any slow
poll logged "SaveYourselfDone success=True" || sm_fail "no successful SaveYourselfDone"
expect_app_ini 240 150 500 380 0 "東京都特許許可局"
tell cancel
sleep 0.5
exited && fail "Plimo ended when the shut-down was called off"
place 250 160 480 370
close_plimo
expect_app_ini 250 160 480 370 0 "東京都特許許可局"
stop_manager

# A checkpoint saves what the window holds, and the window stays open.
log "checkpoint"
session_start 230 140 470 360
tell save local checkpoint none slow
poll logged "SaveYourselfDone success=True" || sm_fail "no successful SaveYourselfDone"
expect_since_save "SaveYourselfDone success=True"
expect_app_ini 230 140 470 360 0 "東京都特許許可局"
tell complete
sleep 0.5
exited && fail "Plimo ended after a checkpoint"
place 235 145 475 365
close_plimo
expect_app_ini 235 145 475 365 0 "東京都特許許可局"
stop_manager
pass
