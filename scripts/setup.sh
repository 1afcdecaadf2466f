#!/usr/bin/env bash
# Installs the Debian packages that are missing. Usage: setup.sh build|test|package
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/packages.sh"

wanted=("${PLIMO_BUILD_PACKAGES[@]}")
[ "${1:-build}" = test ] && wanted+=("${PLIMO_TEST_PACKAGES[@]}")
[ "${1:-build}" = package ] && wanted+=("${PLIMO_PACKAGE_PACKAGES[@]}")

missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "setup: missing Debian packages (${missing[*]}), and installing them needs root or sudo" >&2
    exit 1
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# A fresh machine's package lists may be empty.
# Another apt run (a second ./test, an unattended upgrade) may hold the lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt[@]}" update -qq
"${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
