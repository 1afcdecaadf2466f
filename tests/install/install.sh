#!/usr/bin/env bash
# Installs the store into a scratch prefix as a programmer reusing it would, and builds programs
# of someone else's against that prefix: the consumer with CMake (under the package's name and its
# earlier one) and with pkg-config, and the installed examples with CMake, each run twice.
#   install.sh static|shared BUILD_DIR WORK_DIR SOURCE_DIR CXX "CXX_FLAGS" GENERATOR WITH_PROGRAM
#              SANITIZE
# BUILD_DIR "libraries-alone" builds the libraries alone, of that kind, first.
set -euo pipefail
kind=$1 build=$2 work=$3 source=$4 cxx=$5 cxx_flags=$6 generator=$7 with_program=$8 sanitize=$9
read -r -a flags <<<"$cxx_flags"

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
fail_prefix="install.$kind: FAILED: "
step() { echo "install.$kind: $*"; }
# Runs a command quietly; shows its output when it fails.
run() {
    local out
    out=$("$@" 2>&1) || { echo "$out" >&2; fail "$*"; }
}
command -v pkg-config >/dev/null || fail "pkg-config is not installed (scripts/setup.sh test installs it)"

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

if [ "$build" = libraries-alone ]; then
    step "build the libraries alone, $kind"
    build=$work/libraries
    shared=OFF
    [ "$kind" = shared ] && shared=ON
    run cmake -S "$source" -B "$build" -G "$generator" -DBUILD_SHARED_LIBS=$shared -DPLIMO_UI=OFF \
        -DPLIMO_TESTS=OFF -DPLIMO_BENCH=OFF -DPLIMO_SANITIZE="$sanitize"
    run cmake --build "$build"
fi

step "install into $prefix"
run cmake --install "$build" --prefix "$prefix"
(cd "$prefix" && find . ! -type d | sort) >"$work/all.files"

# Every file belongs to a component a package can take: nothing left in the unnamed one.
for component in Program Library Development; do
    run cmake --install "$build" --prefix "$work/$component" --component "$component"
    [ -d "$work/$component" ] || continue
    (cd "$work/$component" && find . ! -type d) >>"$work/components.files"
done
sort -o "$work/components.files" "$work/components.files"
cmp -s "$work/all.files" "$work/components.files" ||
    fail "files outside the install components: $(comm -23 "$work/all.files" "$work/components.files" | tr '\n' ' ')"
if [ -d "$work/Program" ] && (cd "$work/Program" && find . -path './include*' -o -name '*.a' -o -name '*.pc' | grep -q .); then
    fail "the Program component holds development files"
fi
if [ -d "$work/Development" ] && (cd "$work/Development" && find . -path './bin/*' -o -name '*.so.*' | grep -q .); then
    fail "the Development component holds the program or a shared library's runtime file"
fi

libdir=$(cd "$prefix" && dirname "$(find . -name plimo-param.pc)" | sed 's|/pkgconfig$||; s|^\./||')
[ -n "$libdir" ] || fail "no plimo-param.pc installed"
examples=share/doc/libplimo-dev/examples
expected=(include/plimo/store/Param.h include/plimo/platform/core/Classes.h
    include/plimo/platform/core/Export.h include/plimo/platform/core/LibraryKind.h
    "$libdir/cmake/Plimo/PlimoConfig.cmake" "$libdir/cmake/Param/ParamConfig.cmake"
    "$libdir/pkgconfig/plimo-param.pc" "$libdir/pkgconfig/plimo-core.pc"
    "$examples/CMakeLists.txt" "$examples/count_runs.cpp" "$examples/param_tool.cpp")
if [ "$kind" = shared ]; then
    expected+=("$libdir/libplimo-param.so.3" "$libdir/libplimo-core.so.3" "$libdir/libplimo-param.so")
else
    expected+=("$libdir/libplimo-param.a" "$libdir/libplimo-core.a")
fi
if [ "$with_program" = ON ]; then
    expected+=(bin/Plimo libexec/plimo/Plimo share/applications/Plimo.desktop
        share/man/man1/Plimo.1.gz share/metainfo/org.example.Plimo.metainfo.xml
        share/doc/plimo/copyright share/doc/libplimo-dev/copyright)
    for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/Plimo.png"); done
fi
for f in "${expected[@]}"; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The libraries' inner working stays in the tree.
[ ! -e "$prefix/include/plimo/platform/core/internal" ] ||
    fail "installed: include/plimo/platform/core/internal, the libraries' inner working"
# Only names of the project's own at the top of include/ and lib/.
for f in "$prefix"/include/* "$prefix/$libdir"/*.{a,so}; do
    [ -e "$f" ] || continue
    case $(basename "$f") in plimo | libplimo-*) ;; *) fail "a generic name installed: ${f#"$prefix"/}" ;; esac
done
if [ "$with_program" = ON ]; then
    run desktop-file-validate "$prefix/share/applications/Plimo.desktop"
    run appstreamcli validate --no-net "$prefix/share/metainfo/org.example.Plimo.metainfo.xml"
fi

if [ "$kind" = shared ]; then
    step "check the shared libraries' names and exports"
    for lib in plimo-core plimo-param; do
        soname=$(readelf -d "$prefix/$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = "lib$lib.so.3" ] || fail "lib$lib.so has the SONAME '$soname', not lib$lib.so.3"
        # The library exports the API alone: names of namespace plimo, none of the standard
        # library's template instances; names in __ are the compiler's (a sanitizer's).
        nm -DC --defined-only "$prefix/$libdir/lib$lib.so" | cut -d' ' -f3- |
            grep -v -e '^__' -e '^_init$' -e '^_fini$' >"$work/$lib.all-exports"
        others=$(grep -v 'plimo::' "$work/$lib.all-exports" || true)
        [ -z "$others" ] || fail "lib$lib.so exports names that are not the API's: $others"
        # And every exported name of ours is one that the installed headers declare, but for
        # plimo::internal, what the store's library takes from the core's inner working.
        grep -v -e '^plimo::internal::' -e '^typeinfo' -e '^vtable for' -e '^VTT for' -e '^guard variable' \
            "$work/$lib.all-exports" |
            sed 's/(.*//; s/\[abi:[^]]*\]//g; s/.*:://; s/^~//' | sort -u >"$work/$lib.exports"
        [ -s "$work/$lib.exports" ] || fail "lib$lib.so exports nothing of ours"
        while read -r name; do
            grep -rqw -- "$name" "$prefix/include/plimo" ||
                fail "lib$lib.so exports '$name', which no installed header declares"
        done <"$work/$lib.exports"
    done
fi

step "the installed headers: no unprefixed macro, one clear error before C++20"
headers=$(cd "$prefix/include" && find plimo -name '*.h' | sort)
{
    for h in $headers; do echo "#include <$h>"; done
    echo '#ifdef SJIS'
    echo '#error "SJIS leaked from the headers"'
    echo '#endif'
    echo 'int main() { return PLIMO_SJIS("表").size() == 2 ? 0 : 1; }'
} >"$work/headers.cpp"
run "$cxx" -std=c++20 -Wall -Wextra -Werror "-I$prefix/include" -fsyntax-only "$work/headers.cpp"
out=$("$cxx" -std=c++17 "-I$prefix/include" -fsyntax-only "$work/headers.cpp" 2>&1) &&
    fail "the headers compiled as C++17"
# The #error, and the compiler stopped after it (a fatal error, no more errors).
[ "$(grep -c '[0-9]: error: ' <<<"$out")" -eq 1 ] && [[ $out == *"Plimo's headers need C++20"* ]] ||
    fail "C++17 did not get one clear error: $out"

export CMAKE_PREFIX_PATH=$prefix
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
rpath=()
[ "$kind" = shared ] && rpath=("-Wl,-rpath,$prefix/$libdir")

# A consumer run twice over one folder: the second run reads the first one's value.
check_consumer() {
    local program=$1 data=$work/data-$2 out
    mkdir -p "$data"
    run "$program" "$data"
    out=$("$program" "$data") || fail "$program failed on its second run"
    [[ $out == *" 2" ]] || fail "the second run of $program did not read the first run's value: $out"
    [ "$(od -An -tx1 "$data/consumer.ini" | tr -d ' \n')" = 52756e733d320d0a ] ||
        fail "unexpected bytes in $data/consumer.ini"
}

# The consumer has its own FileExists, Format and Exception; its shared library holds the store
# (a static copy, or a reference to the shared one) and exports nothing of the store's.
for package in Plimo Param; do
    step "build the consumer with CMake, find_package($package)"
    dir=$work/consumer-$package
    run cmake -S "$source/tests/install/consumer" -B "$dir" -G "$generator" \
        -DCMAKE_CXX_COMPILER="$cxx" "-DCMAKE_CXX_FLAGS=$cxx_flags" -DPACKAGE=$package
    run cmake --build "$dir"
    check_consumer "$dir/consumer" $package
    ours=$(nm -DC --defined-only "$dir/libhost.so" | grep -i plimo || true)
    [ -z "$ours" ] || fail "the consumer's libhost.so exports the store's names: $ours"
    mkdir -p "$work/host-$package"
    for n in 1 2; do
        out=$("$dir/host_user" "$work/host-$package") || fail "host_user failed on run $n: $out"
        [ "$out" = "host $n" ] || fail "host_user said: $out"
    done
done

step "build the consumer with pkg-config"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs plimo-param)"
mkdir -p "$work/consumer-pkg-config"
run "$cxx" -std=c++20 "${flags[@]}" "$source/tests/install/consumer/main.cpp" \
    -o "$work/consumer-pkg-config/consumer" "${pc_flags[@]}" "${rpath[@]}"
check_consumer "$work/consumer-pkg-config/consumer" pkg-config

step "the README shows examples/count_runs.cpp as it is"
awk '/^```cpp$/ { on = 1; next } on && /^```$/ { exit } on' "$source/README.md" |
    cmp -s - "$source/examples/count_runs.cpp" ||
    fail "the README's first C++ block is not examples/count_runs.cpp"

step "build the installed examples with CMake and run count_runs twice"
for f in "$source"/examples/*; do
    cmp -s "$f" "$prefix/$examples/$(basename "$f")" || fail "the installed examples are not the tree's"
done
run cmake -S "$prefix/$examples" -B "$work/examples" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$cxx" "-DCMAKE_CXX_FLAGS=$cxx_flags"
run cmake --build "$work/examples"
for n in 1 2; do
    out=$("$work/examples/count_runs") || fail "count_runs failed on run $n"
    [ "$out" = "run $n, settings in $work/examples/count_runs.ini" ] || fail "count_runs said: $out"
done
if [ "$kind" = static ]; then
    # A program that loads and saves a store links none of the form reader.
    ! nm -C "$work/examples/count_runs" | grep -q 'plimo::ReadComponent' ||
        fail "count_runs links the form reader, which the store does not use"
fi
step "run param_tool: set, list, get and delete in the current folder"
tool() { (cd "$work/examples" && ./param_tool tool.ini "$@"); }
tool set Left 1 && tool set 幅 2 && tool set left 3 || fail "param_tool set failed"
[ "$(tool list | tr '\n' ' ')" = "left 幅 " ] || fail "param_tool list said: $(tool list)"
[ "$(tool get LEFT)" = 3 ] || fail "param_tool get said: $(tool get LEFT)"
tool delete 幅 || fail "param_tool delete failed"
! tool set a=b 1 2>/dev/null || fail "param_tool stored a name holding ="
[ "$(od -An -tx1 "$work/examples/tool.ini" | tr -d ' \n')" = 6c6566743d330d0a ] ||
    fail "unexpected bytes in tool.ini"
step "run the threads' examples: a store each, one store read by many"
for n in 1 2; do
    out=$(cd "$work/examples" && ./store_per_thread) || fail "store_per_thread failed: $out"
    [ "$(sort <<<"$out" | tr '\n' ' ')" = "worker 0: run $n worker 1: run $n worker 2: run $n worker 3: run $n " ] ||
        fail "store_per_thread said: $out"
done
for n in 0 1 2 3; do
    [ "$(od -An -tx1 "$work/examples/worker-$n.ini" | tr -d ' \n')" = 52756e733d320d0a ] ||
        fail "unexpected bytes in worker-$n.ini"
done
out=$(cd "$work/examples" && ./shared_reads shared.ini) || fail "shared_reads failed: $out"
[ "$out" = "8 readers read 80000 times" ] || fail "shared_reads said: $out"
grep -q $'^Reads=80000\r$' "$work/examples/shared.ini" || fail "shared_reads did not save: $(cat "$work/examples/shared.ini")"
step "run save_at_close: eight copies at once save one file, and nothing of any is lost"
printf 'Kept=1\r\n' >"$work/examples/closes.ini"
closers=()
for n in 1 2 3 4 5 6 7 8; do
    (cd "$work/examples" && ./save_at_close closes.ini "Copy$n" "値$n" >"$work/close-$n.out" 2>&1) &
    closers+=($!)
done
for n in "${!closers[@]}"; do
    wait "${closers[$n]}" || fail "save_at_close $((n + 1)) failed: $(cat "$work/close-$((n + 1)).out")"
done
saved=$(iconv -f CP932 -t UTF-8 "$work/examples/closes.ini" | tr -d '\r' | sort | tr '\n' ' ')
[ "$saved" = "Copy1=値1 Copy2=値2 Copy3=値3 Copy4=値4 Copy5=値5 Copy6=値6 Copy7=値7 Copy8=値8 Kept=1 " ] ||
    fail "eight closes at once left: $saved"
step "passed"
