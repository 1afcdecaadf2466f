#!/usr/bin/env bash
# Installs the Debian packages that are missing. Usage: setup.sh build|test|package
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/packages.sh"

wanted=("${PLIMO_BUILD_PACKAGES[@]}")
[ "${1:-build}" = test ] && wanted+=("${PLIMO_TEST_PACKAGES[@]}")
[ "${1:-build}" = package ] && wanted+=("${PLIMO_PACKAGE_PACKAGES[@]}")

# Packages that not every machine can have (another architecture, a trimmed mirror): the tests
# that need them skip, saying why.
optional=()
[ "${1:-build}" = test ] && optional=("${PLIMO_OPTIONAL_TEST_PACKAGES[@]}")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=(); missing_optional=()
for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${optional[@]}"; do installed "$p" || missing_optional+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    if [ ${#missing[@]} -eq 0 ]; then
        echo "setup: not installing ${missing_optional[*]} (needs root or sudo): tests that need them skip" >&2
        exit 0
    fi
    echo "setup: missing Debian packages (${missing[*]}), and installing them needs root or sudo" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# A fresh machine's package lists may be empty.
# Another apt run (a second ./test, an unattended upgrade) may hold the lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt[@]}" update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    "${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
    echo "setup: installing ${missing_optional[*]}" >&2
    "${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing_optional[@]}" \
        >/dev/null ||
        echo "setup: could not install ${missing_optional[*]}: tests that need them skip" >&2
fi
