#!/usr/bin/env bash
# Configures and builds one build folder.
#   build.sh [--quiet] DIR [cmake options...] [-- targets...]
# --quiet keeps the build's output too, and shows it only when the build fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quiet=""
if [ "${1:-}" = --quiet ]; then quiet=1; shift; fi
dir=$1; shift
opts=(); targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then shift; targets=("$@"); break; fi
    opts+=("$1"); shift
done
# Quiet when all is well; the whole output when the configure step fails or leaves something
# out (a package not found), since that is where the reason stands.
log=$(mktemp "${TMPDIR:-/tmp}/plimo-configure.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! cmake -S "$top" -B "$dir" -G Ninja "${opts[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build.sh: configuring $dir failed" >&2
    exit 1
fi
if grep -Eq 'not found|CMake Warning' "$log"; then
    cat "$log" >&2
fi
build=(cmake --build "$dir")
[ ${#targets[@]} -gt 0 ] && build+=(--target "${targets[@]}")
if [ -z "$quiet" ]; then
    "${build[@]}"
elif ! "${build[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build.sh: building $dir failed" >&2
    exit 1
fi
