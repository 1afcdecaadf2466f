#!/usr/bin/env bash
# Builds the Debian packages plimo, libplimo3 and libplimo-dev with cpack, at the version of the tree's
# CMake project. Usage: scripts/package.sh [OUTDIR]   (default: build-deb/)
# Prints the paths of the packages.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(mkdir -p "${1:-$top/build-deb}" && cd "${1:-$top/build-deb}" && pwd)
build=$out/build

"$top/scripts/setup.sh" package
# Debian's build flags, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# No -g: the packages ship no debugging symbols, and unstripped static libraries would.
export DEB_CXXFLAGS_MAINT_STRIP=-g
# -fno-ident: no compiler banner in a .comment section, which dh_strip would remove.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) -fno-ident"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
    -DBUILD_SHARED_LIBS=ON -DPLIMO_STATIC_TOO=ON -DPLIMO_TESTS=OFF -DPLIMO_BENCH=OFF >/dev/null
cmake --build "$build" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>"$build/cpack.log") || { cat "$build/cpack.log" >&2; exit 1; }
# The library's ldconfig runs through its trigger (packaging/Debian.cmake): the maintainer
# scripts that cpack writes to call it as well go.
for deb in "$build"/libplimo3_*.deb; do
    [ -e "$deb" ] || continue
    tree=$build/deb-tree
    rm -rf "$tree"
    dpkg-deb -R "$deb" "$tree"
    rm -f "$tree/DEBIAN/postinst" "$tree/DEBIAN/postrm"
    dpkg-deb --root-owner-group -Zxz -b "$tree" "$deb" >/dev/null
    rm -rf "$tree"
done
for deb in "$build"/*.deb; do
    mv -f -- "$deb" "$out/"
    echo "$out/$(basename "$deb")"
done
