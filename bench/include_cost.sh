#!/usr/bin/env bash
# What including the store costs a program that compiles against it: the best of RUNS times of
# `CXX -std=c++20 -fsyntax-only` over a file that includes <plimo/store/Param.h>, beside one that
# includes <string> alone, with the lines each reads after preprocessing and their ratio.
#   bench/include_cost.sh BUILD_DIR [RUNS]     RUNS default 7; CXX default c++
# BUILD_DIR gives the headers the build makes (LibraryKind.h).
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: bench/include_cost.sh BUILD_DIR [RUNS]" >&2; exit 2; }
[ -d "$1/include" ] || { echo "include_cost.sh: $1 is no configured build folder" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
runs=${2:-7}
cxx=${CXX:-c++}
work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-include.XXXXXX")
trap 'rm -rf "$work"' EXIT
flags=(-std=c++20 -fsyntax-only -I"$top" -I"$build/include")

# Prints the best time in milliseconds and the preprocessed lines of a file including $1.
measure() {
    local file=$work/t.cpp best='' t
    printf '#include %s\n' "$1" >"$file"
    for ((i = 0; i < runs; i++)); do
        t=$( { TIMEFORMAT=%R; time "$cxx" "${flags[@]}" "$file"; } 2>&1 )
        t=$(awk -v s="$t" 'BEGIN { printf "%d", s * 1000 }')
        [ -z "$best" ] || [ "$t" -lt "$best" ] && best=$t
    done
    echo "$best $("$cxx" "${flags[@]/-fsyntax-only/-E}" "$file" | wc -l)"
}
read -r base_ms base_lines < <(measure '<string>')
read -r param_ms param_lines < <(measure '"plimo/store/Param.h"')
printf '%-24s %6s ms %8s lines\n' '<string>' "$base_ms" "$base_lines" \
    '<plimo/store/Param.h>' "$param_ms" "$param_lines"
awk -v p="$param_ms" -v b="$base_ms" 'BEGIN { printf "ratio %.2fx\n", p / b }'
