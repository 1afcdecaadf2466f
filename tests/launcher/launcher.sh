#!/usr/bin/env bash
# The installed launcher bin/Plimo, from an install into a scratch prefix, on the display that
# scripts/xvfb.sh set up: it runs the user's own copy from the data folder, refreshes the copy,
# and refuses what would let anyone else choose the program that runs.
#   launcher.sh BUILD_DIR SCRATCH
set -euo pipefail
build=$1 scratch=$2
prefix=$scratch/prefix
launcher=$prefix/bin/Plimo
installed=$prefix/libexec/plimo/Plimo
patience=20
pids=()

. "$(dirname "$0")/../../scripts/common.sh"
fail_prefix="[launcher] FAILED: "
# What a failure shows, and stops, before the script exits.
on_fail() {
    [ ! -s "$scratch/out.log" ] || { echo "--- output" >&2; cat "$scratch/out.log" >&2; }
    stop_all
}
log() { echo "[launcher] $*"; }

stop_all() {
    local p
    for p in "${pids[@]}"; do
        kill -KILL "$p" 2>/dev/null || continue
        wait "$p" 2>/dev/null || true
    done
    pids=()
}
trap stop_all EXIT

rm -rf "$scratch"
mkdir -p "$scratch/home" "$scratch/runtime" || fail "cannot create $scratch"
chmod 700 "$scratch/runtime"
cmake --install "$build" --prefix "$prefix" --component Program >/dev/null ||
    fail "cannot install into $prefix"
home=$scratch/home
folder=$home/.local/share/Plimo
# A sanitized build checks for leaks at exit; the X11 libraries' own are not ours.
lsan="suppressions=$(cd "$(dirname "$0")/../e2e" && pwd)/lsan.supp:print_suppressions=0"

# Runs the launcher in the background with a clean environment and the settings given.
launch() {
    env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$scratch/runtime" \
        LSAN_OPTIONS="$lsan" "$@" "$launcher" >>"$scratch/out.log" 2>&1 </dev/null &
    pids+=($!)
}

# The launcher's status and its message, for a start that must be refused before any window.
refused() {
    local out
    out=$(env -i PATH=/usr/bin:/bin HOME="$home" "$@" "$launcher" 2>&1 </dev/null) &&
        fail "started with $*"
    echo "$out"
}

windows() { xdotool search --onlyvisible --name '^FrameForm$' 2>/dev/null | wc -l; }
has_windows() { [ "$(windows)" -eq "$1" ]; }

# Asks every window to close and waits for every started program to end with status 0.
close_all() {
    local w p
    for w in $(xdotool search --onlyvisible --name '^FrameForm$' 2>/dev/null); do
        wmctrl -i -c "$w" || fail "wmctrl could not close window $w"
    done
    for p in "${pids[@]}"; do
        poll eval "! kill -0 $p 2>/dev/null" || fail "still running after the close"
        wait "$p" || fail "exited with status $?"
    done
    pids=()
}

# First start: a relative XDG_DATA_HOME is ignored, so the copy goes to ~/.local/share/Plimo.
launch XDG_DATA_HOME=relative/data
poll has_windows 1 || fail "no window within $patience s"
[ "$(readlink "/proc/${pids[0]}/exe")" = "$folder/Plimo" ] ||
    fail "runs $(readlink "/proc/${pids[0]}/exe"), not the copy in $folder"
[ "$(stat -c %a "$folder")" = 700 ] || fail "$folder has mode $(stat -c %a "$folder")"
[ ! -e "$home/relative" ] && [ ! -e "$scratch/relative" ] || fail "used the relative XDG_DATA_HOME"
close_all
[ -f "$folder/Plimo.ini" ] || fail "no Plimo.ini beside the copy"
cp "$folder/Plimo.ini" "$scratch/first.ini"
log "first start ran $folder/Plimo and saved beside it"

# A newer installed program, and a link planted where the copy was: the link is replaced by a
# copy of the new program, the file it pointed to stays as it was, and Plimo.ini stays.
printf 'x' >>"$installed"
cp "$installed" "$scratch/victim"
printf 'victim' >>"$scratch/victim"
cp "$scratch/victim" "$scratch/victim.orig"
ln -sf "$scratch/victim" "$folder/Plimo"
launch
poll has_windows 1 || fail "no window after the upgrade"
close_all
[ ! -L "$folder/Plimo" ] && cmp -s "$installed" "$folder/Plimo" || fail "the copy was not refreshed"
cmp -s "$scratch/victim" "$scratch/victim.orig" || fail "wrote through the planted link"
cmp -s "$scratch/first.ini" "$folder/Plimo.ini" || fail "Plimo.ini changed"
log "a newer program replaced the planted link; Plimo.ini kept"

# Two starts at once with no copy yet, and the copies that two killed starts left: both run a
# whole program, the leftovers go, and no temporary file stays; a file of the user's stays.
rm -f "$folder/Plimo"
cp "$installed" "$folder/.Plimo.Ab12Cd"
head -c 1000 "$installed" >"$folder/.Plimo.xY34zW"
echo notes >"$folder/.Plimo.notes.txt"
launch
launch
poll has_windows 2 || fail "two starts at once did not show two windows"
close_all
cmp -s "$installed" "$folder/Plimo" || fail "two starts left a wrong copy"
[ -z "$(find "$folder" -name '.Plimo.*' ! -name .Plimo.notes.txt)" ] ||
    fail "temporary files left: $(ls -A "$folder")"
[ "$(cat "$folder/.Plimo.notes.txt")" = notes ] || fail "a file of the user's went"
rm "$folder/.Plimo.notes.txt"
log "two starts at once; what killed starts left went"

# A copy cut short (the file size limit stops cp): the old copy stays whole, nothing else stays.
cp "$folder/Plimo" "$scratch/old"
printf 'y' >>"$installed"
msg=$(ulimit -f 64 && refused) || exit 1
[[ $msg == *"cannot copy"* ]] || fail "a cut copy said: $msg"
cmp -s "$scratch/old" "$folder/Plimo" || fail "a cut copy replaced the old one"
[ -z "$(find "$folder" -name '.Plimo.*')" ] || fail "a cut copy left $(ls -A "$folder")"
log "a copy cut short: $msg"

# Upgrades that rewrite the program in place while a start copies it, as `cmake --install`
# does (the old file goes, the new one is written): REWRITE NEW CHUNKS PAUSE writes NEW in
# CHUNKS parts with PAUSE seconds after each; a CHUNKS of 0 appends a byte forever instead.
rewrite() {
    local new=$1 chunks=$2 pause=$3 size part i
    rm -f "$installed"
    install -m 755 /dev/null "$installed"
    if [ "$chunks" -eq 0 ]; then
        cat "$new" >>"$installed"
        while :; do
            printf z >>"$installed"
            sleep "$pause"
        done
    fi
    size=$(stat -c %s "$new")
    part=$(((size + chunks - 1) / chunks))
    for ((i = 0; i < chunks; i++)); do
        dd if="$new" bs="$part" skip="$i" count=1 status=none >>"$installed"
        sleep "$pause"
    done
}
writing() { [ "$(stat -c %s "$installed" 2>/dev/null || echo 0)" -gt 0 ]; }
# A slow upgrade during the start: the start runs the whole new program, never a part of it.
cp "$installed" "$scratch/new"
printf 'new' >>"$scratch/new"
rewrite "$scratch/new" 10 0.3 &
writer=$!
poll writing || fail "the upgrade did not begin"
launch
poll has_windows 1 || fail "no window after an upgrade during the start"
wait "$writer" || fail "the upgrade failed"
cmp -s "$scratch/new" "$installed" || fail "the upgrade did not write the new program"
cmp -s "$scratch/new" "$folder/Plimo" || fail "a start during an upgrade made a torn copy"
[ "$(readlink "/proc/${pids[0]}/exe")" = "$folder/Plimo" ] || fail "did not run the copy"
close_all
log "a start during a slow upgrade ran the whole new program"
# A program that never stands still: refused with the reason, the old copy kept, nothing left.
cp "$folder/Plimo" "$scratch/old"
rewrite "$scratch/new" 0 0.2 &
writer=$!
poll writing || fail "the upgrade did not begin"
msg=$(refused) || exit 1
kill "$writer"
wait "$writer" 2>/dev/null || true
[[ $msg == *"kept changing while it was copied"* ]] || fail "a program that kept changing said: $msg"
cmp -s "$scratch/old" "$folder/Plimo" || fail "a program that kept changing replaced the copy"
[ -z "$(find "$folder" -name '.Plimo.*')" ] || fail "it left $(ls -A "$folder")"
cp "$scratch/new" "$installed"
log "refused: $msg"

# Wayland: with an X display the program goes through XWayland; without one it runs on Wayland
# (here no compositor answers, and the program says so); a platform the user chose is left alone.
launch WAYLAND_DISPLAY=wayland-none
poll has_windows 1 || fail "no window under Wayland with an X display"
tr '\0' '\n' <"/proc/${pids[0]}/environ" | grep -qx QT_QPA_PLATFORM=xcb ||
    fail "QT_QPA_PLATFORM is not xcb under Wayland"
close_all
msg=$(refused WAYLAND_DISPLAY=wayland-none XDG_RUNTIME_DIR="$scratch/runtime") || exit 1
[[ $msg == *"Failed to create wl_display"* ]] || fail "Wayland without X said: $msg"
msg=$(refused XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$scratch/runtime") || exit 1
[[ $msg == *"DISPLAY is not set"* ]] || fail "a Wayland session without X said: $msg"
env -i PATH=/usr/bin:/bin HOME="$home" WAYLAND_DISPLAY=wayland-none QT_QPA_PLATFORM=offscreen \
    "$launcher" >>"$scratch/out.log" 2>&1 </dev/null &
pids+=($!)
sleep 1
kill -0 "${pids[0]}" 2>/dev/null || fail "a chosen QT_QPA_PLATFORM was refused"
stop_all
log "Wayland: $msg"

# The folders on the way. A link of the user's own above the data folder works as before.
mkdir -p "$home/real-data"
ln -s real-data "$home/linked-data"
launch XDG_DATA_HOME="$home/linked-data"
poll has_windows 1 || fail "no window with a data folder reached through the user's own link"
[ "$(readlink "/proc/${pids[0]}/exe")" = "$home/real-data/Plimo/Plimo" ] ||
    fail "runs $(readlink "/proc/${pids[0]}/exe") through a link of the user's"
close_all
log "a link of the user's own on the way"

# Each refused case: what to set up, the launcher's settings, and what it must say. Nothing may
# be made in the folders of the case.
mkdir -p "$home/elsewhere" "$home/aimed/Plimo" "$home/shared"
ln -s ../aimed/Plimo "$home/elsewhere/Plimo"
# A group of more than the user (a private group of the user's own is no danger): root can
# give the folder one, anyone else lets everyone write it instead.
shared_write() {
    if [ "$(id -u)" -eq 0 ]; then
        chgrp users "$1" && chmod g+w "$1"
    else
        chmod o+w "$1"
    fi
}
chmod 2755 "$home/shared"
shared_write "$home/shared"
cases=(
    "XDG_DATA_HOME=$home/elsewhere|is a symbolic link|a link at the folder itself"
    "XDG_DATA_HOME=$home/shared/data|may be written by other users|a folder above that others may write"
)
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$scratch/theirs" "$home/their-part"
    chown nobody "$scratch/theirs" "$home/their-part"
    chmod 755 "$scratch/theirs" "$home/their-part"
    cases+=(
        "XDG_DATA_HOME=$home/their-part/data|belongs to another user|another user's folder above"
        "HOME=$scratch/theirs|belongs to another user|root with another user's HOME"
        "HOME=$scratch/theirs XDG_DATA_HOME=$home/data|belongs to another user|the same, whatever the data folder"
    )
fi
for c in "${cases[@]}"; do
    IFS='|' read -r settings said what <<<"$c"
    # shellcheck disable=SC2086 # the settings are words
    msg=$(refused $settings) || exit 1
    [[ $msg == *"$said"* ]] || fail "$what said: $msg"
    log "refused, $what: $msg"
done
[ -z "$(ls -A "$home/aimed/Plimo")" ] || fail "wrote through a link: $(ls -A "$home/aimed/Plimo")"
[ ! -e "$home/shared/data" ] || fail "made folders under a group-writable folder"
if [ "$(id -u)" -eq 0 ]; then
    [ -z "$(ls -A "$scratch/theirs")" ] || fail "made $(ls -A "$scratch/theirs") in another's HOME"
    [ ! -e "$home/their-part/data" ] && [ ! -e "$home/data" ] ||
        fail "made folders in another user's folder, or for another user's HOME"
fi

# A data folder that others may write, or another user's: refused, nothing run.
shared_write "$folder"
msg=$(refused) || exit 1
[[ $msg == *"may be written by other users"* ]] || fail "a group-writable folder said: $msg"
chmod go-w "$folder"
log "refused: $msg"
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$folder"
    msg=$(refused) || exit 1
    chown root "$folder"
    [[ $msg == *"belongs to another user"* ]] || fail "another user's folder said: $msg"
    log "refused: $msg"
fi
log "passed"
