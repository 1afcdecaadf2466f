# Shared by the end-to-end scenarios of Plimo.exe under Wine: run the Windows build from a
# scratch folder on the display that scripts/xvfb.sh set up, drive it with xdotool and wmctrl,
# ask Windows (window_probe.exe) for its bounds, and check the bytes of its Plimo.ini against
# what the Linux program writes for the same actions (tests/e2e/lib.sh's expectations).
# A scenario is called as: SCENARIO.sh PLIMO_EXE WINDOW_PROBE_EXE WINE_DIR SCRATCH
# and sources this file first. The scenarios share WINE_DIR's prefix, one at a time.
set -uo pipefail

plimo_built=$1
window_probe_built=$2
wine_dir=$3
scratch=$4
name=wine.$(basename "$0" .sh)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

ini="$scratch/Plimo.ini"
plimo_pid=""
wid=""
runs=0
patience=30

log() { echo "[$name] $*"; }

skip() {
    echo "[$name] SKIPPED: $*"
    exit 77
}

. "$here/../../../scripts/common.sh"
fail_prefix="[$name] FAILED: "
on_fail() {
    diagnose >&2
    stop_plimo
}

show_ini() {
    iconv -f CP932 -t UTF-8 "$1" 2>/dev/null | sed 's/\r/<CR>/g' || od -c "$1" | head -n 40
}

diagnose() {
    echo "--- windows"
    wmctrl -l -G 2>&1
    import -window root "$scratch/failure.png" 2>/dev/null && echo "--- screen saved in $scratch/failure.png"
    [ -s "$scratch/plimo.log" ] && { echo "--- Wine's output"; cat "$scratch/plimo.log"; }
    [ -f "$ini" ] && { echo "--- Plimo.ini (as UTF-8, <CR> marks CR)"; show_ini "$ini"; }
}

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the scenario under scripts/xvfb.sh run"
[ -f "$plimo_built" ] ||
    skip "no Plimo.exe at $plimo_built: the Windows build (test windows.store) was not made"
[ -f "$window_probe_built" ] || skip "no window_probe.exe at $window_probe_built"
wine=$(command -v wine || true)
[ -n "$wine" ] || skip "Wine is not installed (Debian packages wine, wine64)"
for tool in xdotool wmctrl xmodmap iconv import; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done

# The prefix and its Japanese locale, made once by wine.sh; Plimo's Japanese faces drawn with
# the machine's metric-compatible stand-ins, as on Linux.
bash "$here/../wine.sh" "$wine_dir" cmd /c exit >/dev/null 2>&1 ||
    skip "Wine could not make its prefix in $wine_dir"
japanese=(env LOCPATH="$wine_dir/locale" LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
          WINEPREFIX="$wine_dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
wine_run() { "${japanese[@]}" "$wine" "$@"; }
# A server that wine.sh's headless run left would keep its desktop without a display.
"${japanese[@]}" wineserver -w
if [ ! -e "$wine_dir/fonts.done" ]; then
    {
        printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
        printf '"ＭＳ Ｐゴシック"="Ume P Gothic"\r\n"ＭＳ Ｐ明朝"="Ume P Mincho"\r\n'
        printf '"ＭＳ ゴシック"="Ume Gothic"\r\n"ＭＳ 明朝"="Ume Mincho"\r\n'
    } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$wine_dir/fonts.reg"
    wine_run regedit "$wine_dir/fonts.reg" >/dev/null 2>&1 || fail "regedit could not set the fonts"
    "${japanese[@]}" wineserver -w
    touch "$wine_dir/fonts.done"
fi

stop_plimo() {
    if [ -n "$plimo_pid" ] && kill -0 "$plimo_pid" 2>/dev/null; then
        kill -KILL "$plimo_pid" 2>/dev/null
        wait "$plimo_pid" 2>/dev/null
    fi
    plimo_pid=""
}
# Each scenario has a display of its own: the prefix's server, tied to it, goes with it.
trap 'stop_plimo; "${japanese[@]}" wineserver -k 2>/dev/null' EXIT

rm -rf "$scratch"
mkdir -p "$scratch" || fail "cannot create $scratch"
cp "$plimo_built" "$scratch/Plimo.exe" && cp "$window_probe_built" "$scratch/window_probe.exe" ||
    fail "cannot copy the programs"
windows_scratch="Z:${scratch//\//\\}"

# The window's outer bounds and state as Windows reports them: "LEFT TOP WIDTH HEIGHT STATE".
rect() { wine_run "$scratch/window_probe.exe" rect FrameForm 2>/dev/null | tr -d '\r'; }

# The bounds hold still over half a second.
settled() {
    local a b
    a=$(rect) && [ -n "$a" ] || return 1
    sleep 0.5
    b=$(rect) || return 1
    [ "$a" = "$b" ]
}

at_rect() { [ "$(rect)" = "$1" ]; }

# Asks the window manager to place the window at GEOMETRY (wmctrl's -e) and waits until the
# bounds have changed and hold still.
move_window() {
    local before
    before=$(rect)
    wmctrl -i -r "$wid" -e "$1" || fail "wmctrl could not move the window"
    moved() { [ "$(rect)" != "$before" ] && settled; }
    poll moved || fail "the window stayed at $(rect)"
}

find_window() {
    wid=$(xdotool search "$@" --name '^FrameForm$' 2>/dev/null | head -n 1)
    [ -n "$wid" ]
}

exited() { ! kill -0 "$plimo_pid" 2>/dev/null; }

# The error box bears the application's title, and so does the application's own window, the
# taskbar's entry, which has no size (a pixel under X) and owns the forms.
plimo_titled() {
    local w
    for w in $(xdotool search "$@" --name '^Plimo$' 2>/dev/null); do
        case $(xdotool getwindowgeometry "$w" 2>/dev/null) in
            *"Geometry: 1x1"*) [ "$kind" = entry ] && echo "$w" ;;
            *) [ "$kind" = box ] && echo "$w" ;;
        esac
    done | head -n 1
}
error_box() { kind=box plimo_titled --onlyvisible; }
has_error_box() { [ -n "$(error_box)" ]; }
taskbar_entry() { kind=entry plimo_titled; }

# Restores the application from its taskbar's entry, as a user does after it was minimised.
restore_plimo() {
    local entry
    entry=$(taskbar_entry)
    [ -n "$entry" ] || fail "the application has no window of its own for the taskbar"
    wmctrl -i -a "$entry" || fail "wmctrl could not restore the application"
}

# Window W is the active one; else asks the window manager, again at each poll, to make it so.
active_window() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    xdotool windowactivate "$1" >/dev/null 2>&1
    return 1
}

# The text in the window's text box, as Windows holds it.
edit_text() { wine_run "$scratch/window_probe.exe" text FrameForm 2>/dev/null | tr -d '\r'; }
edit_shows() { [ "$(edit_text)" = "$1" ]; }

# Gives each character of TEXT beyond ASCII a key of its own, for as long as the display lives,
# before Plimo.exe starts. Else xdotool binds a spare key for each such press and binds it back
# at once, and Wine, which looks the key up again only when the program reads the press, finds
# nothing there on a busy machine. Wine gives a key it cannot name one of a few spare virtual
# keys, in the order of the keys, and a key without one types nothing: the keys taken are the
# lowest that hold vendor keysyms (XF86 and Sun ones, which no scenario presses), well within
# the spare ones.
bind_keys() {
    local points=() codes=() point sym n=0
    mapfile -t points < <(printf %s "$1" | iconv -f UTF-8 -t UTF-32BE | od -An -v -tx4 --endian=big |
        tr -s ' ' '\n' | grep -v '^$' | sort -u)
    mapfile -t codes < <(xmodmap -pke | awk '$4 ~ /^(XF86|Sun)/ { print $2 }')
    for point in "${points[@]}"; do
        ((16#$point > 127)) || continue
        ((n < ${#codes[@]})) || fail "no key left for U+$point"
        printf -v sym 'U%X' "$((16#$point))"
        xmodmap -e "keycode ${codes[n]} = $sym $sym" || fail "xmodmap could not bind U+$point"
        n=$((n + 1))
    done
}

# Presses the KEYs in window W once it is the active one.
press_in() {
    local w=$1
    shift
    poll active_window "$w" || fail "window $w did not become active to press $*"
    xdotool key --clearmodifiers "$@" >/dev/null 2>&1 || fail "xdotool could not press $* in window $w"
}

# Starts Plimo.exe, with the show request SHOW when one is given (through a starter that calls
# CreateProcess as a shortcut does), and waits for its window; with MINIMISED, for a window that
# comes up minimised.
start_plimo() {
    local show=${1:-} minimised=${2:-}
    [ "$show" = 7 ] && minimised=yes
    runs=$((runs + 1))
    log "start $runs${show:+ with show request $show}"
    if [ -n "$show" ] && [ "$show" != none ]; then
        (cd "$scratch" && wine_run ./window_probe.exe start "$show" "$windows_scratch\\Plimo.exe") \
            >>"$scratch/plimo.log" 2>&1 </dev/null &
    else
        (cd "$scratch" && exec "${japanese[@]}" "$wine" ./Plimo.exe) >>"$scratch/plimo.log" 2>&1 </dev/null &
    fi
    plimo_pid=$!
    if [ -n "$minimised" ]; then
        poll find_window || fail "no window FrameForm within $patience s (start $runs)"
    else
        poll find_window --onlyvisible || fail "no visible window FrameForm within $patience s (start $runs)"
    fi
    poll settled || fail "the window did not settle within $patience s"
    has_error_box && fail "an error box is showing after start $runs"
    log "window $wid at $(rect)"
}

# Asks the window to close as the window manager's close button does, and waits for the
# program to end with status 0.
close_plimo() {
    # Minimised, the window is hidden and the application is closed from its taskbar's entry.
    local target=$wid
    state_is 1 && target=$(taskbar_entry)
    wmctrl -i -c "$target" || fail "wmctrl could not ask the window to close"
    poll exited || fail "Plimo.exe still runs $patience s after it was asked to close"
    wait "$plimo_pid"
    local status=$?
    plimo_pid=""
    [ "$status" -eq 0 ] || fail "Plimo.exe exited with status $status"
    [ -f "$ini" ] || fail "Plimo.ini was not written beside the program"
    log "closed; Plimo.ini has $(wc -c <"$ini") bytes"
}

# The ini's bytes as they should be: UTF-8 lines given here, CP932 and CR LF on disk.
expected_ini() { printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932; }

header="Plimo.exe 環境設定ファイル --- このファイルは、編集しないで下さい。"

# The lines of a store with the given bounds, state and text and a font (the designed one
# unless given): what the Linux program writes for the same window.
app_lines() {
    local left=$1 top=$2 width=$3 height=$4 state=$5 text=$6
    local face=${7:-ＭＳ Ｐ明朝} size=${8:-18} style=${9:-[fsBold,fsItalic]} color=${10:-16711680}
    printf '%s\n' "$header" "Left=$left" "Top=$top" "Width=$width" "Height=$height" \
        "WindowState=$state" "適当な文字=$text" "FontName=$face" "FontSize=$size" \
        "FontStyle=$style" "FontColor=$color"
}

expect_app_ini() {
    local lines=()
    mapfile -t lines < <(app_lines "$@")
    expected_ini "${lines[@]}" >"$scratch/expected.ini" || fail "the expectation is not CP932"
    if ! cmp -s "$scratch/expected.ini" "$ini"; then
        echo "--- expected (as UTF-8, <CR> marks CR)" >&2
        show_ini "$scratch/expected.ini" >&2
        fail "Plimo.ini differs from the expected bytes"
    fi
}

keep_ini() { cp "$ini" "$scratch/kept.ini" || fail "cannot keep Plimo.ini"; }

expect_kept_ini() {
    cmp -s "$scratch/kept.ini" "$ini" && return 0
    echo "--- kept (as UTF-8, <CR> marks CR)" >&2
    show_ini "$scratch/kept.ini" >&2
    fail "start $runs changed nothing, but Plimo.ini changed"
}

# The window's state: 0 normal, 1 minimised, 2 maximised.
state_is() { [ "$(rect | cut -d' ' -f5)" = "$1" ]; }

pass() {
    log "passed"
    exit 0
}
