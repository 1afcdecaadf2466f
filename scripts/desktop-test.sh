#!/usr/bin/env bash
# The start modes of tests/e2e/desktop.sh under KWin (with its Breeze frames) and mutter (run
# with --x11), and the Wayland sessions of tests/e2e/wayland_session.sh (beside an X display)
# and wayland_only.sh (without one): their packages are larger and their managers slower to
# start than those ./test runs, so CI runs this script beside it. It installs what is missing when it runs as root, and is skipped, saying why,
# where the packages cannot be installed.
#   scripts/desktop-test.sh [BUILD]     BUILD: a build folder of ./test's (default build/)
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || {
    echo "desktop-test: no build folder ${1:-$top/build}: run ./test first" >&2
    exit 1
}
. "$top/scripts/packages.sh"

skip() {
    echo "desktop-test: SKIPPED: $*"
    exit 0
}

missing=()
for p in "${PLIMO_DESKTOP_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || skip "${missing[*]} not installed, and installing them needs root"
    echo "desktop-test: installing ${missing[*]}"
    apt=(apt-get -o DPkg::Lock::Timeout=600)
    { DEBIAN_FRONTEND=noninteractive "${apt[@]}" update -qq &&
        DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends \
            "${missing[@]}"; } >"$build/desktop-test-install.log" 2>&1 ||
        skip "cannot install ${missing[*]} (see $build/desktop-test-install.log)"
fi

plimo=$build/app/Plimo probe=$build/tests/e2e/e2e_probe
[ -x "$plimo" ] && [ -x "$probe" ] || {
    echo "desktop-test: no Plimo or e2e_probe in $build: run ./test first" >&2
    exit 1
}

out=$build/desktop-test
rm -rf "$out" && mkdir -p "$out"
# Each cell: manager, mode and the options for scripts/xvfb.sh.
cells=()
for manager in kwin mutter; do
    for mode in restarts maximised_close minimised_close minimised_start rule_maximised off_screen; do
        rule=-
        [ "$mode" = rule_maximised ] && rule=maximized
        cells+=("$manager $mode $rule")
    done
done
cells+=("openbox wayland_session -" "none wayland_only -")

run_cell() {
    local manager=$1 mode=$2 rule=$3 scenario=desktop args=()
    [ "$rule" = - ] && rule=""
    [ "$mode" = wayland_session ] && scenario=wayland_session
    [ "$scenario" = desktop ] && args=("$mode")
    if [ "$mode" = wayland_only ]; then # no X display at all
        bash "$top/tests/e2e/wayland_only.sh" "$plimo" "$out/scratch/wayland_only" \
            >"$out/$manager.$mode.log" 2>&1
    else
        bash "$top/scripts/xvfb.sh" run --wm "$manager" ${rule:+--rule "$rule"} \
            bash "$top/tests/e2e/$scenario.sh" "$plimo" "$probe" "$out/scratch/$manager.$mode" "${args[@]}" \
            >"$out/$manager.$mode.log" 2>&1
    fi
    local status=$?
    case $status in
        0) echo "passed  $manager $mode" ;;
        77) echo "skipped $manager $mode: $(grep -h SKIPPED "$out/$manager.$mode.log" | head -n 1)" ;;
        *) echo "FAILED  $manager $mode (log: $out/$manager.$mode.log)" ;;
    esac
}
export -f run_cell
export top plimo probe out

printf '%s\n' "${cells[@]}" |
    xargs -P "$(nproc)" -L 1 bash -c 'run_cell "$@"' _ | tee "$out/summary" | sort
failed=$(grep -c '^FAILED' "$out/summary")
if [ "$failed" -gt 0 ]; then
    for log in $(grep '^FAILED' "$out/summary" | sed 's/.*log: \(.*\))$/\1/'); do
        echo "--- $log"
        tail -n 40 "$log"
    done
    echo "desktop-test: $failed of ${#cells[@]} failed"
    exit 1
fi
echo "desktop-test: every cell passed or was skipped"
