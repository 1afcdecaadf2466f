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
# PLIMO_UI stated, not left to the cache: a folder configured when only the store built for
# Windows holds it off.
if ! bash "$src/scripts/build.sh" --quiet "$dir" --toolchain "$src/cmake/mingw-w64-x86_64.cmake" \
        -DPLIMO_BENCH=OFF -DPLIMO_UI=ON; then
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
    rm -rf "$dir/prefix" "$dir/example" "$dir/example-pc"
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
    # Japanese arguments reach the store whole through the wide command line, and what the
    # examples print comes out in CP932 (the pipe is no console); a copy in a Japanese folder
    # names its file there.
    wine_run() { bash "$src/tests/windows/wine.sh" "$dir/wine" "$@" 2>&1 | iconv -f CP932 -t UTF-8; }
    tool() { (cd "$dir/example" && wine_run ./param_tool.exe 設定.ini "$@"); }
    rm -f "$dir/example/設定.ini"
    tool set 幅 二百 >/dev/null && tool set Left 1 >/dev/null && tool set 名前 "髙橋 ～ソ表" >/dev/null
    [ "$(tool get 幅 | tr -d '\r')" = 二百 ] || { echo "cross.sh: param_tool get 幅 said: $(tool get 幅)" >&2; exit 1; }
    [ "$(tool get 名前 | tr -d '\r')" = "髙橋 ～ソ表" ] || { echo "cross.sh: param_tool get 名前 said: $(tool get 名前)" >&2; exit 1; }
    [ "$(tool list | tr -d '\r' | tr '\n' ' ')" = "幅 Left 名前 " ] || { echo "cross.sh: param_tool list said: $(tool list)" >&2; exit 1; }
    tool delete 幅 >/dev/null
    out=$(tool get 幅 || true)
    [[ $out == *"There is no entry '幅' in "*'設定.ini.'* ]] || { echo "cross.sh: a missing entry said: $out" >&2; exit 1; }
    out=$(tool set 絵 "😀" || true)
    [[ $out == *'Argument 4: The text cannot be held in code page 932: character 1 (byte 1), "??" (U+1F600), has no code there.'* ]] ||
        { echo "cross.sh: an argument CP932 cannot hold said: $out" >&2; exit 1; }
    [ "$(iconv -f CP932 -t UTF-8 "$dir/example/設定.ini" | tr -d '\r')" = "Left=1
名前=髙橋 ～ソ表" ] || { echo "cross.sh: 設定.ini holds: $(cat "$dir/example/設定.ini")" >&2; exit 1; }
    mkdir -p "$dir/example/実行フォルダ"
    cp "$dir/example/count_runs.exe" "$dir/example/実行フォルダ/"
    out=$(cd "$dir/example/実行フォルダ" && wine_run ./count_runs.exe)
    [[ $out == *'\実行フォルダ\count_runs.ini'* ]] || { echo "cross.sh: count_runs in a Japanese folder said: $out" >&2; exit 1; }
    echo "param_tool and count_runs: Japanese arguments, files and folders under Wine"
    # pkg-config without --static links the static libraries: what they need is in Libs.
    pcdir=$(dirname "$(find "$dir/prefix" -name plimo-param.pc | head -n 1)")
    read -r -a pc <<<"$(PKG_CONFIG_LIBDIR="$pcdir" pkg-config --cflags --libs plimo-param)"
    mkdir -p "$dir/example-pc"
    x86_64-w64-mingw32-g++-posix -std=c++20 -static -o "$dir/example-pc/count_runs.exe" \
        "$src/examples/count_runs.cpp" "${pc[@]}" >>"$log" 2>&1 ||
        { cat "$log"; echo "cross.sh: count_runs does not link with pkg-config's flags: ${pc[*]}" >&2; exit 1; }
    out=$(cd "$dir/example-pc" && wine_run ./count_runs.exe)
    [[ $out == *"run 1, settings in "* ]] || { echo "cross.sh: count_runs built with pkg-config said: $out" >&2; exit 1; }
    echo "count_runs: built with pkg-config's flags (no --static) and run"
fi
# A test that skipped (no Wine) says why; the whole is then skipped too.
if [ "$status" -eq 0 ] && grep -q 'SKIPPED: ' "$dir/Testing/Temporary/LastTest.log"; then
    grep -m1 -o 'SKIPPED: .*' "$dir/Testing/Temporary/LastTest.log"
    exit 77
fi
exit "$status"
