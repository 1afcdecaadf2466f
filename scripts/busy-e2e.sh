#!/usr/bin/env bash
# Runs the end-to-end tests (CTest label e2e: tests/e2e, tests/fault/program, tests/launcher)
# three times over on a machine made busy: a busy loop on every core, and the tests in
# parallel, as on a developer's machine that builds something else meanwhile.
#   scripts/busy-e2e.sh [BUILD_DIR [CTEST_ARGS...]]
# BUILD_DIR (default build/) must have been built (./test or scripts/build.sh build); further
# arguments go to CTest, such as -R input_method. BUSY_LOOPS (default: the number of cores)
# and BUSY_JOBS (default: the number of cores) change the load. The busy loops are stopped
# at the end, also when the script is interrupted. Exits with CTest's status.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$top/build}
[ $# -gt 0 ] && shift
[ -f "$dir/CTestTestfile.cmake" ] || {
    echo "busy-e2e.sh: $dir holds no build; run scripts/build.sh $dir first" >&2
    exit 2
}
cores=$(nproc)
loops=${BUSY_LOOPS:-$cores}
jobs=${BUSY_JOBS:-$cores}

hogs=()
stop_hogs() {
    local pid
    for pid in "${hogs[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${hogs[@]}"; do
        wait "$pid" 2>/dev/null
    done
    hogs=()
}
trap stop_hogs EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

for _ in $(seq "$loops"); do
    bash -c 'while :; do :; done' &
    hogs+=($!)
done
echo "busy-e2e.sh: $loops busy loops on $cores cores; each end-to-end test three times, $jobs at once"
ctest --test-dir "$dir" -L e2e -j "$jobs" --repeat until-fail:3 --output-on-failure "$@"
