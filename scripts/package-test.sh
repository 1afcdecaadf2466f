#!/usr/bin/env bash
# The Debian packages end to end, as root on this machine: builds plimo, libplimo3 and
# libplimo-dev at the tree's version and at a higher one, checks them with lintian, installs them with apt-get, runs
# the installed program under Xvfb as two ordinary users, upgrades and runs it again, builds the
# README's example against the installed libplimo-dev (shared, and static), then removes the packages and checks that
# nothing of them is left. Everything it installs or creates goes again, also on failure.
#   scripts/package-test.sh
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(plimo libplimo3 libplimo-dev)
users=(plimo-test-a plimo-test-b)
marker="Plimo package test"

say() { echo "package-test: $*"; }
die() {
    echo "package-test: FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || die "needs root: it installs packages and creates two users"
"$top/scripts/setup.sh" package

# One run at a time on a machine: the packages and users are the machine's.
lock=/run/lock/plimo-package-test.lock
[ -d /run/lock ] || lock=/tmp/plimo-package-test.lock
exec 9>"$lock"
flock -w 900 9 || die "another package test holds $lock"
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
        die "$p is installed already; this test installs and removes it, so remove it first"
    fi
done

work=$(mktemp -d /tmp/plimo-package-test.XXXXXX)
created_users=()
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq)
export DEBIAN_FRONTEND=noninteractive
cleanup() {
    local status=$? p u
    for p in "${packages[@]}"; do
        if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
            "${apt[@]}" purge "$p" >/dev/null 2>&1 || echo "package-test: could not remove $p" >&2
        fi
    done
    for u in "${created_users[@]}"; do
        userdel --remove "$u" 2>/dev/null || echo "package-test: could not remove user $u" >&2
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

version=$(sed -n 's/^project(Plimo VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ -n "$version" ] || die "no project version in CMakeLists.txt"
next=$version.1

say "building the packages at $version and at $next"
built=$("$top/scripts/package.sh" "$work/v1")
mapfile -t v1 <<<"$built"
# The higher version from a copy of the tree whose one version line says so.
mkdir "$work/src2"
tar -C "$top" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/src2" -xf -
sed -i "s/^project(Plimo VERSION $version/project(Plimo VERSION $next/" "$work/src2/CMakeLists.txt"
built=$("$work/src2/scripts/package.sh" "$work/v2")
mapfile -t v2 <<<"$built"
[ ${#v1[@]} -eq 3 ] && [ ${#v2[@]} -eq 3 ] || die "package.sh did not make three packages each"
for deb in "${v1[@]}" "${v2[@]}"; do
    name=$(dpkg-deb -f "$deb" Package)
    [[ " ${packages[*]} " == *" $name "* ]] || die "unexpected package $name"
done
depends=$(dpkg-deb -f "$work/v1/plimo_${version}_"*.deb Depends)
for dep in qt6-qpa-plugins fonts-horai-umefont libqt6widgets6; do
    [[ $depends == *"$dep"* ]] || die "plimo does not depend on $dep: $depends"
done

say "lintian"
lintian --display-info --pedantic "${v1[@]}" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
# Nothing but information: an error or a warning fails.
if grep -E '^[EW]: ' "$work/lintian.txt"; then die "lintian reports errors or warnings"; fi

say "installing $version"
"${apt[@]}" install "${v1[@]}" >/dev/null
for f in /usr/bin/Plimo /usr/libexec/plimo/Plimo /usr/share/man/man1/Plimo.1.gz \
    /usr/share/applications/Plimo.desktop /usr/share/icons/hicolor/16x16/apps/Plimo.png \
    /usr/share/icons/hicolor/256x256/apps/Plimo.png /usr/share/doc/plimo/copyright \
    /usr/share/doc/libplimo-dev/copyright /usr/share/doc/libplimo3/copyright; do
    [ -f "$f" ] || die "not installed: $f"
done
# The shared libraries in the runtime package, the links and the static ones in the
# development package; the program needs none of them.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for lib in plimo-core plimo-param; do
    [ "$(dpkg -S "/usr/lib/$multiarch/lib$lib.so.3" | cut -d: -f1)" = libplimo3 ] ||
        die "lib$lib.so.3 is not libplimo3's"
    for f in "lib$lib.so" "lib$lib.a"; do
        [ "$(dpkg -S "/usr/lib/$multiarch/$f" | cut -d: -f1)" = libplimo-dev ] ||
            die "$f is not libplimo-dev's"
    done
done
! ldd /usr/libexec/plimo/Plimo | grep -q libplimo || die "the program links a shared library of ours"
[ "$(dpkg-query -W -f='${Depends}' libplimo-dev)" = "libplimo3 (= $version)" ] ||
    die "libplimo-dev depends on: $(dpkg-query -W -f='${Depends}' libplimo-dev)"
appstreamcli validate --no-net /usr/share/metainfo/*Plimo.metainfo.xml >/dev/null ||
    die "appstreamcli rejects the installed metainfo"
desktop-file-validate /usr/share/applications/Plimo.desktop || die "bad desktop entry"
man -l /usr/share/man/man1/Plimo.1.gz >/dev/null 2>"$work/man.txt" && [ ! -s "$work/man.txt" ] ||
    die "the man page: $(cat "$work/man.txt")"

for u in "${users[@]}"; do
    if getent passwd "$u" >/dev/null; then
        # Left by a run that was killed; any other user of that name is not ours.
        [ "$(getent passwd "$u" | cut -d: -f5)" = "$marker" ] || die "a user $u exists already"
        userdel --remove "$u" 2>/dev/null || true
    fi
    useradd --create-home --user-group --shell /bin/bash --comment "$marker" "$u"
    created_users+=("$u")
done
mkdir "$work/results"
say "two users run $version"
"$top/scripts/xvfb.sh" run bash "$top/scripts/package-test-users.sh" first "$work/results" \
    "${users[@]}"

say "upgrading to $next"
"${apt[@]}" install "${v2[@]}" >/dev/null
[ "$(dpkg-query -W -f='${Version}' plimo)" = "$next" ] || die "plimo is not at $next"
grep -qa "Plimo $next" /usr/libexec/plimo/Plimo || die "the installed program is not $next"
say "the users run $next"
"$top/scripts/xvfb.sh" run bash "$top/scripts/package-test-users.sh" again "$work/results" \
    "${users[@]}"
for u in "${users[@]}"; do
    grep -qa "Plimo $next" "$(getent passwd "$u" | cut -d: -f6)/.local/share/Plimo/Plimo" ||
        die "$u's copy is not $next"
done

say "the README's example against the installed libplimo-dev"
example=$work/example
mkdir -p "$example"
# The first C++ block of the README that is a whole program.
awk '/^```cpp$/ { block = ""; inside = 1; next }
     /^```$/ && inside { inside = 0; if (block ~ /int main\(/) { printf "%s", block; exit } }
     inside { block = block $0 "\n" }' "$top/README.md" >"$example/main.cpp"
grep -q 'int main' "$example/main.cpp" || die "no example program in README.md"
cat >"$example/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(example LANGUAGES CXX)
find_package(Param REQUIRED)
add_executable(example main.cpp)
target_link_libraries(example PRIVATE Param::param)
CMAKE
cmake -S "$example" -B "$example/build" -G Ninja >/dev/null
cmake --build "$example/build" >/dev/null
# And with the package's pkg-config file, as a build without CMake would.
dpkg -L libplimo-dev | grep -q '/pkgconfig/plimo-param\.pc$' || die "libplimo-dev has no plimo-param.pc"
mkdir "$example/pc"
read -r -a pc_flags <<<"$(pkg-config --cflags --libs plimo-param)"
g++ -std=c++20 -o "$example/pc/example" "$example/main.cpp" "${pc_flags[@]}"
ldd "$example/build/example" | grep -q "libplimo-param.so.3 => /" ||
    die "the example built with CMake does not use the installed shared library"
# And linked with the static libraries, which need nothing installed at run time.
mkdir "$example/static"
g++ -std=c++20 -o "$example/static/example" "$example/main.cpp" \
    "/usr/lib/$multiarch/libplimo-param.a" "/usr/lib/$multiarch/libplimo-core.a"
! ldd "$example/static/example" | grep -q libplimo || die "the static example links a shared library"
for program in "$example/build/example" "$example/pc/example" "$example/static/example"; do
    first=$("$program") && second=$("$program") || die "$program failed"
    [[ $first == "run 1"* && $second == "run 2"* ]] || die "$program printed '$first', '$second'"
done

say "removing the packages"
"${apt[@]}" purge "${packages[@]}" >/dev/null
for p in "${packages[@]}"; do
    [ -z "$(dpkg -L "$p" 2>/dev/null)" ] || die "dpkg -L $p still lists files"
done
for deb in "${v2[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' | while read -r f; do
        [ -d "$f" ] || [ ! -e "$f" ] || die "left behind: $f"
    done
done
left=$(find /usr /etc /opt /var -xdev -path /var/tmp -prune -o -iname '*plimo*' -print 2>/dev/null)
[ -z "$left" ] || die "left behind: $left"
for u in "${users[@]}"; do
    [ -f "$(getent passwd "$u" | cut -d: -f6)/.local/share/Plimo/Plimo.ini" ] ||
        die "$u's own Plimo.ini went with the package"
done
say "passed"
