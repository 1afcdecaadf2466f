#!/usr/bin/env bash
# The installed launcher bin/Plimo under the homes and data folders that users have: the ones
# that nobody else can change start the user's copy, the others are refused with a message that
# names the folder and the cause, and nothing is made in a refused folder. As root, the launcher
# runs as two users of the test's own (their private groups, a shared group, an access control
# list, a sticky folder, another user's folder, a read-only mount); as anyone else, the cases
# that need no other user.
#   homes.sh BUILD_DIR SCRATCH
set -euo pipefail
build=$1 scratch=$2
# As root the test's users run the launcher from the scratch folder, which may lie below a
# folder they cannot enter (a clone in a home of mode 0700): a fresh one of the temporary
# folder's then, removed at the end.
own_scratch=
if [ "$(id -u)" -eq 0 ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/plimo-homes.XXXXXX")
    own_scratch=$scratch
fi
prefix=$scratch/prefix
launcher=$prefix/bin/Plimo
patience=20
pids=()
users=(plimo-launch-a plimo-launch-b)
marker="Plimo launcher test"
created=()

. "$(dirname "$0")/../../scripts/common.sh"
fail_prefix="[homes] FAILED: "
# What a failure shows before the script exits.
on_fail() {
    [ ! -s "$scratch/out.log" ] || { echo "--- output" >&2; cat "$scratch/out.log" >&2; }
}
log() { echo "[homes] $*"; }

cleanup() {
    local status=$? p u
    for p in "${pids[@]}"; do
        kill -KILL "$p" 2>/dev/null || continue
        wait "$p" 2>/dev/null || true
    done
    for u in "${created[@]}"; do
        userdel "$u" 2>/dev/null || echo "[homes] could not remove the user $u" >&2
    done
    [ -z "$own_scratch" ] || rm -rf "$own_scratch"
    exit "$status"
}
trap cleanup EXIT

[ -n "$own_scratch" ] || rm -rf "$scratch"
mkdir -p "$scratch" || fail "cannot create $scratch"
chmod 755 "$scratch"
cmake --install "$build" --prefix "$prefix" --component Program >/dev/null ||
    fail "cannot install into $prefix"
lsan="suppressions=$(cd "$(dirname "$0")/../e2e" && pwd)/lsan.supp:print_suppressions=0"

# The user who runs the launcher: RUNNER is a prefix (setpriv for a test user), HOME_OF theirs.
runner=() home_of=
# The launcher's status and message for a start that must be refused before any window.
refused() {
    local out
    out=$(env -i PATH=/usr/bin:/bin HOME="$home_of" "$@" "${runner[@]}" "$launcher" 2>&1 \
        </dev/null) && fail "started with $*"
    echo "$out"
}
windows() { xdotool search --onlyvisible --name '^FrameForm$' 2>/dev/null | wc -l; }
# Starts the launcher, waits for its window, checks that the copy in FOLDER runs, and closes it.
starts() {
    local folder=$1 pid exe w
    shift
    env -i PATH=/usr/bin:/bin HOME="$home_of" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" \
        LSAN_OPTIONS="$lsan" "$@" "${runner[@]}" "$launcher" >>"$scratch/out.log" 2>&1 \
        </dev/null &
    pid=$!
    pids+=("$pid")
    poll eval '[ "$(windows)" -eq 1 ]' || fail "no window within $patience s with $*"
    exe=$(readlink "/proc/$pid/exe") || fail "the program is gone"
    [ "$exe" = "$folder/Plimo" ] || fail "runs $exe, not the copy in $folder"
    for w in $(xdotool search --onlyvisible --name '^FrameForm$' 2>/dev/null); do
        wmctrl -i -c "$w" || fail "wmctrl could not close window $w"
    done
    poll eval "! kill -0 $pid 2>/dev/null" || fail "still running after the close"
    wait "$pid" || fail "exited with status $?"
    pids=()
}

# Everything in the case's folder and the home, to show that a refusal made nothing.
case_n=0
listing() { find "$case_dir" "$home_of" 2>/dev/null | sort; }

# Runs the table of cases: each row is "setup|settings|expected|what", where setup is shell
# code run first, settings are the launcher's environment, expected is "start FOLDER" or a text
# the refusal must hold, and a row's folders lie in a fresh CASE folder.
run_cases() {
    local c setup settings expected what msg
    for c in "$@"; do
        IFS='|' read -r setup settings expected what <<<"$c"
        case_n=$((case_n + 1))
        case_dir=$scratch/case$case_n
        mkdir -m 755 "$case_dir"
        eval "$setup"
        settings=$(eval echo "$settings")
        before=$(listing)
        if [[ $expected == start\ * ]]; then
            # shellcheck disable=SC2086 # the settings are words
            starts "$(eval echo "${expected#start }")" $settings
            log "started, $what"
        else
            # shellcheck disable=SC2086
            msg=$(refused $settings) || exit 1
            expected=$(eval echo "\"$expected\"")
            [[ $msg == *"$expected"* ]] || fail "$what said: $msg (not: $expected)"
            [ "$(listing)" = "$before" ] || fail "$what made: $(diff <(echo "$before") <(listing))"
            log "refused, $what: $msg"
        fi
    done
}

# As whoever runs the test: a HOME or data folder that is a file, a link at the Plimo folder,
# a group or everyone that may write a folder above, and a HOME whose name ends in a line break
# beside a folder of the same name without it (the checks must look at the one that is used).
home_of=$scratch/home
runtime=$scratch/runtime
mkdir -m 700 "$home_of" "$runtime"
nl=$'\n'
cases=(
    "touch \$case_dir/file|HOME=\$case_dir/file|\$case_dir/file is not a folder|a HOME that is a file"
    "touch \$case_dir/file|XDG_DATA_HOME=\$case_dir/file|\$case_dir/file is not a folder|a data folder that is a file"
    "mkdir -p \$case_dir/d \$case_dir/aimed; ln -s ../aimed \$case_dir/d/Plimo|XDG_DATA_HOME=\$case_dir/d|the folder \$case_dir/d/Plimo is a symbolic link|a link at the folder itself"
    "mkdir -m 777 \$case_dir/open|XDG_DATA_HOME=\$case_dir/open/data|the folder \$case_dir/open may be written by other users: everyone may write it|a folder above that everyone may write"
    "mkdir -m 1777 \$case_dir/mine; if chown nobody \$case_dir/mine 2>/dev/null; then :; fi|XDG_DATA_HOME=\$case_dir/mine/data|the folder \$case_dir/mine |a sticky folder that is not root's"
)
# A HOME of a line break's name that everyone may write, beside a sound one without it.
mkdir -m 700 "$scratch/nl"
mkdir -m 777 "$scratch/nl$nl"
msg=$(env -i PATH=/usr/bin:/bin HOME="$scratch/nl$nl" "${runner[@]}" "$launcher" 2>&1 </dev/null) &&
    fail "started with a HOME that everyone may write"
[[ $msg == *"may be written by other users"* && $msg == *"nl\\n"* ]] ||
    fail "a HOME ending in a line break said: $msg"
[ ! -e "$scratch/nl$nl/.local" ] && [ ! -e "$scratch/nl/.local" ] || fail "made folders for it"
log "refused, a HOME ending in a line break: $msg"
run_cases "${cases[@]}"

if [ "$(id -u)" -ne 0 ]; then
    log "passed (the cases of other users, groups and mounts need root)"
    exit 0
fi

# One run at a time on a machine: the users are the machine's.
lock=/run/lock/plimo-launcher-test.lock
[ -d /run/lock ] || lock=/tmp/plimo-launcher-test.lock
exec 9>"$lock"
flock -w 300 9 || fail "another launcher test holds $lock"
for u in "${users[@]}"; do
    if getent passwd "$u" >/dev/null; then
        # Left by a killed run; any other user of that name is not ours.
        [ "$(getent passwd "$u" | cut -d: -f5)" = "$marker" ] || fail "a user $u exists already"
        userdel "$u" 2>/dev/null || true
    fi
    getent group "$u" >/dev/null && groupdel "$u"
    useradd --no-create-home --home-dir "$scratch/$u" --user-group --shell /bin/bash \
        --comment "$marker" "$u" || fail "cannot create the user $u"
    created+=("$u")
done
a=${users[0]} b=${users[1]}
runner=(setpriv "--reuid=$a" "--regid=$a" --init-groups)
home_of=$scratch/$a
runtime=$scratch/runtime-$a
mkdir -m 700 "$runtime"
chown "$a:" "$runtime"

# The user's home with a group-writable ~/.local/share, as umask 002 makes them.
fresh_home() {
    rm -rf "$home_of"
    mkdir -m 775 "$home_of" "$home_of/.local" "$home_of/.local/share"
    chown -R "$a:$a" "$home_of"
}
has_acl=
if command -v setfacl >/dev/null && mkdir "$scratch/acl" && setfacl -m "u:$b:rwx" "$scratch/acl" 2>/dev/null; then
    has_acl=1
fi
rm -rf "$scratch/acl"
can_mount=
if unshare -m true 2>/dev/null; then can_mount=1; fi
share=\$home_of/.local/share
cases=(
    "fresh_home|XDG_DATA_HOME=|start $share/Plimo|a group-writable home of the user's private group"
    "fresh_home; mkdir -m 1777 \$case_dir/tmp; mkdir -m 700 \$case_dir/tmp/owned; chown $a: \$case_dir/tmp/owned|XDG_DATA_HOME=\$case_dir/tmp/owned/data|start \$case_dir/tmp/owned/data/Plimo|a data folder below a sticky folder of root's"
    "fresh_home; chgrp $b \$home_of/.local|XDG_DATA_HOME=|the folder \$home_of/.local may be written by other users: its group $b is not yours alone|another user's group"
    "fresh_home; gpasswd -a $b $a >/dev/null|XDG_DATA_HOME=|its group $a is not yours alone|the user's group with another member"
    "fresh_home; gpasswd -d $b $a >/dev/null; usermod -g $a $b|XDG_DATA_HOME=|its group $a is not yours alone|the user's group as another user's primary group"
    "usermod -g $b $b; fresh_home; mkdir -m 700 $share/Plimo; chown $b: $share/Plimo|XDG_DATA_HOME=|the folder $share/Plimo belongs to another user|a Plimo folder of another user's"
    "fresh_home; mkdir -m 1777 \$case_dir/tmp; chown $b \$case_dir/tmp; mkdir -m 700 \$case_dir/tmp/owned; chown $a: \$case_dir/tmp/owned|XDG_DATA_HOME=\$case_dir/tmp/owned/data|the folder \$case_dir/tmp belongs to another user|a sticky folder of another user's"
    "fresh_home; touch \$case_dir/file; chown $a \$case_dir/file|HOME=\$case_dir/file|\$case_dir/file is not a folder|a HOME that is a file"
)
if [ -n "$has_acl" ]; then
    cases+=("fresh_home; chmod 755 \$home_of/.local; setfacl -m u:$b:rwx \$home_of/.local|XDG_DATA_HOME=|the folder \$home_of/.local may be written by other users: its access control list|another user's write in an access control list")
else
    log "skipped the access control list: setfacl is missing or the file system has none"
fi
run_cases "${cases[@]}"

# A read-only mount under the data folder, in a mount namespace of the test's own.
if [ -n "$can_mount" ]; then
    fresh_home
    mkdir -m 755 "$scratch/ro"
    msg=$(unshare -m bash -c '
        mount -t tmpfs -o mode=755 tmpfs "$1" && chown "$2:" "$1" && mount -o remount,ro "$1" &&
        shift 2 && exec "$@"' _ "$scratch/ro" "$a" \
        env -i PATH=/usr/bin:/bin HOME="$home_of" XDG_DATA_HOME="$scratch/ro" "${runner[@]}" \
        "$launcher" 2>&1 </dev/null) && fail "started from a read-only mount"
    [[ $msg == *"cannot create the folder $scratch/ro/Plimo: read-only file system"* ]] ||
        fail "a read-only mount said: $msg"
    log "refused, a read-only mount: $msg"
else
    log "skipped the read-only mount: no mount namespace here"
fi
log "passed"
