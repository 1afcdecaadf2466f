#!/usr/bin/env bash
# Plimo.exe killed while its close saves a Plimo.ini of a million lines: held (stopped) once its
# new file is being written and killed there, then killed at random moments of the save. Plimo.ini
# is always the old file or the new one, whole, never cut or missing; a killed save leaves nothing
# beside it (its new file is marked for deletion until it takes the name, and the prefix's server
# closes what a killed process held). Each next start comes up from the file in place without an
# error box, and a close saves over what a save killed between its last two steps leaves.
. "$(dirname "$0")/lib.sh"

patience=60
shopt -s nullglob
text="東京都特許許可局"
stale_prefix=".Plimo.ini.plimo-save-"

# The lines after the window's ten, the same in every file here.
awk 'BEGIN { for (i = 1; i <= 999989; i++) printf "Key%07d=value %07d some text\r\n", i, i }' \
    >"$scratch/rest.ini" || fail "cannot write the file's other lines"
# Writes to FILE the whole Plimo.ini that the window at these bounds saves.
whole_ini() {
    local file=$1
    shift
    { app_lines "$@" 0 "$text" | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 && cat "$scratch/rest.ini"; } \
        >"$file" || fail "cannot write $file"
}
whole_ini "$ini" 193 126 465 355
placed="193 126 465 355 0"

# What saves left beside the file.
leftovers() {
    local left=("$scratch/$stale_prefix"*)
    ((${#left[@]})) && printf '%s\n' "${left[@]##*/}"
}
no_leftovers() { [ -z "$(leftovers)" ]; }
# The path of a file under the temporary prefix that is not among the names KNOWN.
fresh_file() {
    local file
    for file in "$scratch/$stale_prefix"*; do
        grep -qxF "${file##*/}" <<<"$1" || { echo "$file"; return 0; }
    done
    return 1
}

# Starts Plimo.exe over the Plimo.ini in place, which it must come up from, moves the window
# so that its close writes another file, new.ini, and asks it to close.
start_save() {
    cp "$ini" "$scratch/before.ini" || fail "cannot keep Plimo.ini"
    start_plimo
    [ "$(rect)" = "$placed" ] || fail "start $runs came up at $(rect), not at $placed from Plimo.ini"
    local left top width height state x=320
    read -r left top width height state <<<"$placed"
    [ "$left" -ge 250 ] && x=120
    move_window "0,$x,150,-1,-1"
    read -r left top width height state <<<"$(rect)"
    [ "$state" = 0 ] || fail "the moved window is in state $state"
    whole_ini "$scratch/new.ini" "$left" "$top" "$width" "$height"
    moved_to="$left $top $width $height 0"
    asked=${EPOCHREALTIME/./}
    wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
}

# Kills the program, stopped or not, and waits for it to go.
kill_plimo() {
    kill -KILL "$plimo_pid" 2>/dev/null
    wait "$plimo_pid" 2>/dev/null
    plimo_pid=""
}

# Plimo.ini is the file before the close or the new one, whole: sets outcome to old or new, and
# where new, the bounds the next start comes up at.
which_ini() {
    [ -f "$ini" ] || fail "Plimo.ini is missing"
    if cmp -s "$ini" "$scratch/before.ini"; then
        outcome=old
    elif cmp -s "$ini" "$scratch/new.ini"; then
        outcome=new
        placed=$moved_to
    else
        fail "Plimo.ini is neither the old file nor the new one: $(wc -c <"$ini") bytes"
    fi
}

# A closed or killed save leaves nothing once the prefix's server has closed its handles, but
# the rare save killed between two of its calls: between taking back its new file's deletion
# and its rename, that file, whole; between making the file and marking it for deletion (a
# busy machine can stop it there), that file, empty. Either stays for the next save to remove.
check_leftovers() {
    poll no_leftovers && return 0
    local left
    left=$(leftovers)
    [ "$(wc -l <<<"$left")" -eq 1 ] || fail "a killed save left more than one file: $left"
    if [ ! -s "$scratch/$left" ]; then
        log "the save was killed before it marked its new file: $left, empty, stays for the next save"
        return 0
    fi
    cmp -s "$scratch/$left" "$scratch/new.ini" || fail "a killed save left $left, not whole"
    log "the save was killed between its last two steps: $left stays for the next save"
}

# A plain close first: the file the Linux program writes, and how long the close takes.
start_save
poll exited || fail "Plimo.exe still runs $patience s after it was asked to close"
took=$((${EPOCHREALTIME/./} - asked))
wait "$plimo_pid" || fail "Plimo.exe exited with status $?"
plimo_pid=""
cmp -s "$ini" "$scratch/new.ini" || fail "the close did not write the expected file"
no_leftovers || fail "the close left $(leftovers)"
placed=$moved_to
log "the close took $((took / 1000)) ms"

# Held while it writes its new file: the bytes written so far are in that file alone.
held=""
for attempt in 1 2 3 4 5; do
    known=$(leftovers)
    start_save
    deadline=$((SECONDS + patience))
    while ((SECONDS < deadline)) && ! exited; do
        new=$(fresh_file "$known") && [ -s "$new" ] || continue
        kill -STOP "$plimo_pid"
        [ -f "$new" ] && held=$(wc -c <"$new")
        break
    done
    if [ -n "$held" ]; then
        which_ini
        [ "$outcome" = old ] || fail "Plimo.ini was replaced while the new file was written"
        cmp -s -n "$held" "$new" "$scratch/new.ini" || fail "the new file does not begin as new.ini"
        log "held with $held of $(wc -c <"$scratch/new.ini") bytes written; killed"
    fi
    kill_plimo
    which_ini
    check_leftovers
    [ -n "$held" ] && break
    log "attempt $attempt: the save was done before it could be held"
done
[ -n "$held" ] || fail "no save could be held while it wrote its new file"

# Killed at random moments up to the time a close takes, shorter while no kill comes before the
# rename, longer while every one does, until both have come: on a busy machine a save may take
# much longer or shorter than the one measured.
longest=$((took > 1000 ? took : 1000))
kept=0 replaced=0 trial=0
while ((trial < 4 || ((kept == 0 || replaced == 0) && trial < 10))); do
    trial=$((trial + 1))
    start_save
    wait_us=$(((RANDOM * 32768 + RANDOM) % (longest + 1)))
    now=${EPOCHREALTIME/./}
    left_us=$((wait_us - (now - asked)))
    ((left_us > 0)) && sleep "$((left_us / 1000000)).$(printf '%06d' $((left_us % 1000000)))"
    kill_plimo
    which_ini
    if [ "$outcome" = new ]; then
        replaced=$((replaced + 1))
        ((kept == 0)) && longest=$((longest * 2 / 3 + 1))
    else
        kept=$((kept + 1))
        ((replaced == 0)) && longest=$((longest * 3 / 2 + 1))
    fi
    check_leftovers
    log "trial $trial: killed $((wait_us / 1000)) ms after the close was asked: $outcome file"
done
log "$trial kills: old file kept $kept, new file in place $replaced"
((kept > 0)) || fail "no kill came before the rename"
((replaced > 0)) || fail "no kill came after the rename"

# What a save killed between its last two steps leaves, a whole file under its temporary name:
# the next start comes up from Plimo.ini, not from it, and the next close's save removes it.
whole_ini "$scratch/${stale_prefix}K1lledAt" 10 10 465 355
start_save
poll exited || fail "Plimo.exe still runs $patience s after it was asked to close"
wait "$plimo_pid" || fail "Plimo.exe exited with status $?"
plimo_pid=""
which_ini
[ "$outcome" = new ] || fail "the close after the kills did not save"
no_leftovers || fail "the save left $(leftovers) beside Plimo.ini"
pass
