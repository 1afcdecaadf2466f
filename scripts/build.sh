#!/usr/bin/env bash
# Configures and builds one build folder. Usage: build.sh DIR [cmake options...] [-- targets...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" --target "${targets[@]}"
else
    cmake --build "$dir"
fi
