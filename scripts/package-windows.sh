#!/usr/bin/env bash
# Makes the Windows download: the Program component of a Windows build (Plimo.exe and
# README-Windows.txt) in a .zip, in the build folder.
#   scripts/package-windows.sh BUILD_DIR       (a build made with cmake/mingw-w64-x86_64.cmake)
set -euo pipefail
dir=$(cd "${1:?usage: scripts/package-windows.sh BUILD_DIR}" && pwd)
command -v zip >/dev/null || { echo "package-windows.sh: zip is not installed (Debian package zip)" >&2; exit 1; }
grep -q '^CMAKE_SYSTEM_NAME:.*=Windows$' "$dir/CMakeCache.txt" 2>/dev/null ||
    grep -q 'CMAKE_SYSTEM_NAME "Windows"' "$dir"/CMakeFiles/*/CMakeSystem.cmake 2>/dev/null ||
    { echo "package-windows.sh: $dir is no Windows build" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
name=Plimo-$version-windows-x64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --build "$dir" --target Plimo >/dev/null
cmake --install "$dir" --prefix "$stage/$name" --component Program --strip >/dev/null
rm -f "$dir/$name.zip"
(cd "$stage" && zip -qrX "$dir/$name.zip" "$name")
echo "$dir/$name.zip"
