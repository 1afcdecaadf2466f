#!/usr/bin/env bash
# The symbols file of the Debian runtime package PACKAGE: every symbol each shared library
# exports, since VERSION.
#   debian-symbols.sh PACKAGE VERSION LIBRARY...
set -euo pipefail
package=$1 version=$2
shift 2
for lib in "$@"; do
    soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
    [ -n "$soname" ] || { echo "debian-symbols.sh: $lib has no SONAME" >&2; exit 1; }
    echo "$soname $package #MINVER#"
    echo "* Build-Depends-Package: libplimo-dev"
    nm -D --defined-only "$lib" | awk '{ print $3 }' | grep -v -e '^_init$' -e '^_fini$' |
        LC_ALL=C sort -u | sed "s/\$/@Base $version/; s/^/ /"
done
