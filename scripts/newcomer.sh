#!/usr/bin/env bash
# For contributors: shows that ./test passes for a newcomer, in fresh clones of this repository's
# committed HEAD (changes not committed are not in them):
#   1. as root, in a clone under a folder of mode 0700 that other users cannot enter, as a clone
#      in root's home is;
#   2. as an ordinary user (plimo-newcomer-PID, created for the run and removed after it), in
#      a clone in that user's home, started from that home, with the packages step 1 installed.
# Needs root; ./test does not run it. Usage: scripts/newcomer.sh [./test's options]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "newcomer.sh: needs root, to run ./test as root and to create an ordinary user" >&2
    exit 1
fi
user=plimo-newcomer-$$ # of this run alone, so that runs at once do not share one user

say() { echo "newcomer.sh: $*" >&2; }
private=""
created=""
finish() {
    local status=$?
    if [ "$status" -ne 0 ]; then
        say "FAILED; the clones stay for a look${private:+: $private}${created:+ and ~$user}"
        exit "$status"
    fi
    [ -z "$private" ] || rm -rf "$private"
    [ -z "$created" ] || userdel -r "$user" 2>/dev/null || true
}
trap finish EXIT

private=$(mktemp -d "${TMPDIR:-/tmp}/plimo-newcomer.XXXXXX")
chmod 0700 "$private"
say "1. as root, in $private/plimo (folder mode $(stat -c %a "$private"))"
git clone -q "$top" "$private/plimo"
"$private/plimo/test" "$@"

if id "$user" >/dev/null 2>&1; then
    say "the user $user exists already; remove it first (userdel -r $user)"
    exit 1
fi
useradd -m -s /bin/bash "$user"
created=$user
home=$(getent passwd "$user" | cut -d: -f6)
git clone -q "$top" "$home/plimo"
# A runtime folder as a login would give, inside the home so that it goes with the user.
install -d -m 0700 "$home/.runtime"
chown -R "$user:" "$home/plimo" "$home/.runtime"
say "2. as $user, in $home/plimo, started from $home"
(cd "$home" && setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups \
    env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/.runtime" ./plimo/test "$@")
say "passed as root and as $user"
