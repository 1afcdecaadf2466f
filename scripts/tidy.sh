#!/usr/bin/env bash
# Local names as .clang-tidy says, over every product source: those that the Linux build in
# BUILD (default build/) compiled, and the Windows-only ones where ./test cross-built the store
# into BUILD/windows, read through clang's MinGW target with the cross compiler's C++ headers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
log=$build/clang-tidy.log

refused() {
    cat "$log"
    echo "clang-tidy: names that .clang-tidy's rules refuse" >&2
    exit 1
}

run-clang-tidy -p "$build" -quiet "$top/plimo/" >"$log" 2>&1 || refused

cross=x86_64-w64-mingw32-g++-posix
if [ ! -f "$build/windows/compile_commands.json" ] || ! command -v "$cross" >/dev/null; then
    echo "clang-tidy: the Windows sources are not checked: ./test did not cross-build the store"
    exit 0
fi
mkdir -p "$build/windows-tidy"
python3 - "$cross" "$build/windows/compile_commands.json" \
    "$build/windows-tidy/compile_commands.json" <<'PY'
import json, subprocess, sys
cross, source, target = sys.argv[1:]
# The C++ headers that the cross compiler searches, for clang, which knows only its own.
probe = subprocess.run([cross, "-xc++", "-E", "-v", "-"], input="", capture_output=True,
                       text=True).stderr
search = probe.split("#include <...> search starts here:\n")[1].split("End of search list.")[0]
cxx = " ".join("-isystem " + d for d in search.split() if "/include/c++" in d)
entries = []
for entry in json.load(open(source)):
    if not entry["file"].endswith("Windows.cpp"):
        continue
    command = entry["command"].replace(" -fno-keep-inline-dllexport", "")  # GCC's alone
    compiler, rest = command.split(" ", 1)
    entry["command"] = f"clang++ --target=x86_64-w64-mingw32 -nostdinc++ {cxx} {rest}"
    entries.append(entry)
json.dump(entries, open(target, "w"), indent=1)
PY
run-clang-tidy -p "$build/windows-tidy" -quiet >>"$log" 2>&1 || refused
echo "clang-tidy: the Windows sources too"
