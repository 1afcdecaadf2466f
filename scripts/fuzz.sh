#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for SECONDS seconds on a
# copy of its seed corpus. Installs nothing (./test's set-up did). Fails on any crash.
# Usage: fuzz.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
dir=$top/build-fuzz

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ not found" >&2
    exit 1
fi
if ! CC=clang CXX=clang++ "$top/scripts/build.sh" --quiet "$dir" -DPLIMO_FUZZ=ON -DPLIMO_UI=OFF \
    -DPLIMO_BENCH=OFF -DPLIMO_TESTS=ON -DPLIMO_SANITIZE=OFF -- fuzz_all; then
    echo "fuzz: the fuzz targets do not build" >&2
    exit 1
fi
# The build names its targets.
mapfile -t targets <"$dir/tests/fuzz/targets"
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: $dir names no fuzz targets" >&2; exit 1; }

# Each target runs in its own process, all at once; each has its own corpus and log.
pids=()
for t in "${targets[@]}"; do
    work=$dir/fuzz-run/$t
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$top/tests/fuzz/corpus/$t/"* "$work/corpus/" 2>/dev/null || true
    (
        cd "$work"
        exec "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 \
            -timeout=20 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
            "$work/corpus" >"$work/log" 2>&1
    ) &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    work=$dir/fuzz-run/$t
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/log" | tail -n 1)
        corpus=$(ls "$work/corpus" | wc -l)
        echo "fuzz: $t: ok, ${runs:-?} runs in $seconds s, corpus $corpus"
    else
        failed=1
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$work/log" | tail -n 1)
        echo "fuzz: $t: FAILED${artifact:+, input saved as $artifact}; log $work/log"
        grep -m 20 -E 'check failed|ERROR|SUMMARY|deadly signal|^    #[0-9] ' "$work/log" | sed 's/^/    /' || true
    fi
done
exit $failed
