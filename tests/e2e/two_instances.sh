#!/usr/bin/env bash
# Two Plimo in one folder while an editor rewrites a line of Plimo.ini that
# Plimo does not know: the first close keeps the editor's line and stores its
# window's values; the second close reads that file again, so the line survives
# it too, and its own window's values are the ones kept. Then, a few times, two
# copies asked to close at the same moment: the file holds the editor's line and
# one window's values, whole, never a mix.
. "$(dirname "$0")/lib.sh"

pids=()
stop_all() {
    local p
    for p in "${pids[@]}"; do
        kill -KILL "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
}
trap stop_all EXIT

# app_lines with the line MINE after WindowState.
lines_with() {
    local mine=$1 lines=()
    shift
    mapfile -t lines < <(app_lines "$@")
    printf '%s\n' "${lines[@]:0:6}" "$mine" "${lines[@]:6}"
}
expect_lines_with() {
    local lines=()
    mapfile -t lines < <(lines_with "$@")
    expect_ini "${lines[@]}"
}

# Starts another copy and waits for its own window; sets plimo_pid and wid.
start_another() {
    "$scratch/Plimo" >>"$scratch/plimo.log" 2>&1 </dev/null &
    plimo_pid=$!
    pids+=("$plimo_pid")
    poll find_window --all --onlyvisible --pid "$plimo_pid" ||
        fail "no window of Plimo $plimo_pid within $patience s"
    poll settled || fail "the window of Plimo $plimo_pid did not settle"
}

mapfile -t original < <(lines_with "Mine=before" 40 50 500 400 0 "東京都特許許可局")
expected_ini "${original[@]}" >"$ini" || fail "cannot write $ini"

start_another
first_pid=$plimo_pid first_wid=$wid
place 100 100 500 400
start_another
second_pid=$plimo_pid second_wid=$wid
place 300 200 520 420

log "an editor saves a new file over Plimo.ini"
mapfile -t edited < <(lines_with "Mine=after" 40 50 500 400 0 "東京都特許許可局")
expected_ini "${edited[@]}" >"$ini.new" && mv "$ini.new" "$ini" || fail "cannot rewrite $ini"

log "close the first"
plimo_pid=$first_pid wid=$first_wid
close_plimo
expect_lines_with "Mine=after" 100 100 500 400 0 "東京都特許許可局"

log "close the second"
plimo_pid=$second_pid wid=$second_wid
close_plimo
expect_lines_with "Mine=after" 300 200 520 420 0 "東京都特許許可局"

for round in 1 2 3; do
    start_another
    first_pid=$plimo_pid first_wid=$wid
    place 110 120 500 400
    start_another
    second_pid=$plimo_pid second_wid=$wid
    place 330 240 520 420
    mapfile -t edited < <(lines_with "Mine=round $round" 300 200 520 420 0 "東京都特許許可局")
    expected_ini "${edited[@]}" >"$ini.new" && mv "$ini.new" "$ini" || fail "cannot rewrite $ini"

    log "round $round: close both at once"
    wmctrl -i -c "$first_wid" & asked=$!
    wmctrl -i -c "$second_wid" || fail "wmctrl could not ask the window to close"
    wait "$asked" || fail "wmctrl could not ask the window to close"
    for pid in "$first_pid" "$second_pid"; do
        plimo_pid=$pid
        poll exited || fail "Plimo $pid still runs $patience s after it was asked to close"
        wait "$pid" || fail "Plimo $pid exited with status $?"
    done
    plimo_pid=""
    mapfile -t lines < <(lines_with "Mine=round $round" 110 120 500 400 0 "東京都特許許可局")
    expected_ini "${lines[@]}" >"$scratch/first.ini"
    mapfile -t lines < <(lines_with "Mine=round $round" 330 240 520 420 0 "東京都特許許可局")
    expected_ini "${lines[@]}" >"$scratch/second.ini"
    cmp -s "$ini" "$scratch/first.ini" || cmp -s "$ini" "$scratch/second.ini" ||
        fail "round $round: Plimo.ini is neither window's values with the editor's line"
done
pass
