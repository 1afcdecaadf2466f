#!/usr/bin/env bash
# Cross-builds the store and its tests for Windows with MinGW-w64 into DIR and runs them under
# Wine (wine.sh): the test of the Windows build that ./test runs.
#   cross.sh SOURCE DIR
set -euo pipefail
src=$1; dir=$2
for tool in x86_64-w64-mingw32-g++-posix; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed (Debian package g++-mingw-w64-x86-64-posix)"
        exit 77
    fi
done
if [ ! -e /usr/src/googletest/CMakeLists.txt ]; then
    echo "SKIPPED: GoogleTest's sources are not installed (Debian package googletest)"
    exit 77
fi
if ! bash "$src/scripts/build.sh" --quiet "$dir" --toolchain "$src/cmake/mingw-w64-x86_64.cmake" \
        -DPLIMO_BENCH=OFF; then
    echo "cross.sh: the Windows build in $dir failed" >&2
    exit 1
fi
log=$dir.log
: >"$log"
status=0
# One program at a time: Wine now and then hangs at a program's start or end when several start
# at once on a loaded machine (a trivial program as much as the saves). wine.sh stops a program
# that hangs, with the prefix's server, and runs it once more; one that CTest still sees time out
# runs once more again, so that only a real hang fails.
ctest --test-dir "$dir" --output-on-failure --no-tests=error --repeat after-timeout:2 ||
    status=$?

# The README's example, built against an installed copy of the Windows build and run twice.
if [ "$status" -eq 0 ] && ! grep -q 'SKIPPED: ' "$dir/Testing/Temporary/LastTest.log"; then
    rm -rf "$dir/prefix" "$dir/example"
    if ! cmake --install "$dir" --prefix "$dir/prefix" >>"$log" 2>&1 ||
        ! cmake -S "$src/examples" -B "$dir/example" -G Ninja \
            --toolchain "$src/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_FIND_ROOT_PATH="$dir/prefix" >>"$log" 2>&1 ||
        ! cmake --build "$dir/example" >>"$log" 2>&1; then
        cat "$log"
        echo "cross.sh: the example does not build against the installed Windows store" >&2
        exit 1
    fi
    for run in 1 2; do
        out=$(cd "$dir/example" && bash "$src/tests/windows/wine.sh" "$dir/wine" ./count_runs.exe 2>&1)
        case "$out" in
            *"run $run, settings in "*'\example\count_runs.ini'*) ;;
            *) echo "cross.sh: count_runs run $run said: $out" >&2; exit 1 ;;
        esac
    done
    echo "count_runs: built against the installed Windows store, run twice"
fi
# A test that skipped (no Wine) says why; the whole is then skipped too.
if [ "$status" -eq 0 ] && grep -q 'SKIPPED: ' "$dir/Testing/Temporary/LastTest.log"; then
    grep -m1 -o 'SKIPPED: .*' "$dir/Testing/Temporary/LastTest.log"
    exit 77
fi
exit "$status"
