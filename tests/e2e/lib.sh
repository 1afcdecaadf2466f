# Shared by the end-to-end scenarios: run the built Plimo from a scratch folder
# on the display that scripts/xvfb.sh set up, drive it with xdotool and wmctrl,
# and check the bytes of its Plimo.ini.
# A scenario is called as: SCENARIO.sh PLIMO PROBE SCRATCH
# and sources this file first.
set -uo pipefail

plimo_built=$1
probe=$2
scratch=$3
name=$(basename "$0" .sh)

ini="$scratch/Plimo.ini"
# A scenario may run the program through a command of its own (as another user, say).
plimo_runner=()
plimo_pid=""
wid=""
runs=0
# How long to wait for the window, for the WM and for the program to exit.
patience=20

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
fail_prefix="[$name] FAILED: "

log() { echo "[$name] $*"; }

# What fail shows and stops.
on_fail() {
    diagnose >&2
    stop_plimo
}

# What the screen showed, which windows there were and what Plimo said.
diagnose() {
    if [ -n "${DISPLAY:-}" ]; then
        echo "--- windows"
        wmctrl -l -G 2>&1
        import -window root "$scratch/failure.png" 2>/dev/null &&
            echo "--- screen saved in $scratch/failure.png"
    fi
    if [ -s "$scratch/plimo.log" ]; then
        echo "--- Plimo's output"
        cat "$scratch/plimo.log"
    fi
    if [ -f "$ini" ]; then
        echo "--- Plimo.ini (as UTF-8, <CR> marks CR)"
        show_ini "$ini"
    fi
}

# A CP932 file shown as UTF-8 with its CRs marked; raw bytes if it is not CP932.
show_ini() {
    iconv -f CP932 -t UTF-8 "$1" 2>/dev/null | sed 's/\r/<CR>/g' || od -c "$1" | head -n 40
}

# Ends the scenario as skipped: CTest counts exit status 77 so, and ./test lists the reason.
skip() {
    echo "[$name] SKIPPED: $*"
    exit 77
}

# Moves the scratch folder to a fresh folder under the system's temporary folder that USER
# (of GROUP) alone may reach, since the build folder may lie where USER cannot enter (a clone
# in a home of mode 0700). It goes at exit, once what it holds is copied back for a look.
private_scratch() {
    local user=$1 group=$2 base=${TMPDIR:-/tmp} folder
    setpriv --reuid="$user" --regid="$group" --clear-groups test -x "$base" 2>/dev/null || base=/tmp
    folder=$(mktemp -d "$base/plimo-$name.XXXXXX") || fail "cannot create a folder under $base"
    cp -a "$scratch/." "$folder/" || fail "cannot copy $scratch to $folder"
    chown -R "$user:$group" "$folder" && chmod 0700 "$folder" || fail "cannot give $folder to $user"
    build_scratch=$scratch
    scratch=$folder
    ini="$scratch/Plimo.ini"
    export XDG_RUNTIME_DIR="$scratch/runtime"
}
build_scratch=""

drop_private_scratch() {
    [ -n "$build_scratch" ] || return 0
    cp -a "$scratch/." "$build_scratch/" 2>/dev/null
    rm -rf "$scratch"
    scratch=$build_scratch
    build_scratch=""
}

stop_plimo() {
    if [ -n "$plimo_pid" ] && kill -0 "$plimo_pid" 2>/dev/null; then
        kill -KILL "$plimo_pid" 2>/dev/null
        wait "$plimo_pid" 2>/dev/null
    fi
    plimo_pid=""
}
trap 'stop_plimo; drop_private_scratch' EXIT

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run the scenario under scripts/xvfb.sh run"
[ -x "$plimo_built" ] || fail "no program at $plimo_built"
for tool in xdotool wmctrl iconv import xprop; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done

# A fresh folder with a copy of the program: its Plimo.ini lands beside it.
rm -rf "$scratch"
mkdir -p "$scratch/runtime" || fail "cannot create $scratch"
chmod 700 "$scratch/runtime"
cp "$plimo_built" "$scratch/Plimo" || fail "cannot copy $plimo_built"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$scratch/runtime"
unset SESSION_MANAGER WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
# A sanitized build checks for leaks at exit; the X11 libraries' own are not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The program's other visible window named "フォント" (the font dialog), if there
# is one. By the EWMH name: xdotool's --name misses Japanese titles when there is
# no locale.
dialog_window() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$plimo_pid" 2>/dev/null); do
        [ "$w" != "$wid" ] && [ "$("$probe" name "$w")" = "フォント" ] && echo "$w" && return 0
    done
    return 1
}

# frame X Y W H of the window, the outer bounds the program stores.
frame() {
    local g
    g=$("$probe" geometry "$wid") || return 1
    set -- $g
    echo "$2 $3 $4 $5"
}

# Frame extents L R T B that the WM put around the window.
extents() {
    local g
    g=$("$probe" geometry "$wid") || return 1
    set -- $g
    echo "${12} ${13} ${14} ${15}"
}

window_state() { "$probe" state "$wid"; }

is_maximised() {
    local s
    s=$(window_state)
    [[ $s == *_NET_WM_STATE_MAXIMIZED_VERT* && $s == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

is_hidden() { [[ $(window_state) == *_NET_WM_STATE_HIDDEN* ]]; }

# Maximised over the whole screen, 1280x1024, of which openbox keeps nothing.
maximised_frame() {
    is_maximised && [ "$(frame)" = "0 0 1280 1024" ]
}

# In the normal state at the outer bounds "X Y W H".
normal_frame() { ! is_maximised && ! is_hidden && [ "$(frame)" = "$1" ]; }

# From now on openbox gives Plimo's windows the rule's settings, such as
# "<maximized>yes</maximized>" or "<iconic>yes</iconic>". openbox takes the
# request before any window that maps later.
openbox_rule() {
    [ -n "${OPENBOX_RC:-}" ] || fail "no OPENBOX_RC: run the scenario under scripts/xvfb.sh run"
    local rule="<application class=\"Plimo\" type=\"normal\">$1</application>"
    sed "s#</applications>#$rule</applications>#" /etc/xdg/openbox/rc.xml >"$OPENBOX_RC" ||
        fail "cannot write openbox's configuration"
    grep -qF "$rule" "$OPENBOX_RC" || fail "openbox's configuration has no <applications> to extend"
    # The request only asks: openbox has read the file once it sets its theme on the root
    # window again (xprop -spy prints the property once, then at each change).
    local spy=$scratch/openbox-theme.log spy_pid
    xprop -root -spy _OB_THEME >"$spy" 2>&1 &
    spy_pid=$!
    spied() { [ "$(grep -c _OB_THEME "$spy")" -ge "$1" ]; }
    poll spied 1 || fail "xprop did not read openbox's theme on the root window"
    openbox --reconfigure || fail "openbox could not be reconfigured"
    poll spied 2 || fail "openbox did not read its configuration again within $patience s"
    kill "$spy_pid" 2>/dev/null
    wait "$spy_pid" 2>/dev/null
}

# The window is managed (the WM has framed it) and holds still: its frame
# stays the same over half a second.
settled() {
    local a b
    [ -n "$(extents)" ] && [ "$(extents)" != "0 0 0 0" ] || return 1
    a=$(frame) || return 1
    sleep 0.5
    b=$(frame) || return 1
    [ "$a" = "$b" ]
}

# Sets wid to Plimo's window "FrameForm", if there is one; xdotool's options
# (such as --onlyvisible) may narrow the search. A search fails now and then
# while the window manager replaces windows of its own: it is then tried again.
find_window() {
    wid=$(xdotool search "$@" --name '^FrameForm$' 2>/dev/null | head -n 1)
    [ -n "$wid" ]
}

# Starts the copy with the arguments given, if any, and waits until its window
# "FrameForm" shows and settles.
start_plimo() {
    runs=$((runs + 1))
    log "start $runs${*:+ with $*}"
    "${plimo_runner[@]}" "$scratch/Plimo" "$@" >>"$scratch/plimo.log" 2>&1 </dev/null &
    plimo_pid=$!
    poll find_window --onlyvisible || fail "no visible window named FrameForm within $patience s (start $runs)"
    kill -0 "$plimo_pid" 2>/dev/null || fail "Plimo exited right after showing its window"
    poll settled || fail "the window did not settle within $patience s"
    # No error box may be up: it would carry the application's title.
    if xdotool search --onlyvisible --name '^Plimo$' >/dev/null 2>&1; then
        fail "an error box is showing after start $runs"
    fi
    log "window $wid at $(frame) (frame extents $(extents))"
}

# Starts the copy and waits until its window "FrameForm" is minimised (mapped
# iconic, so never visible).
start_plimo_minimised() {
    runs=$((runs + 1))
    log "start $runs (minimised)"
    "${plimo_runner[@]}" "$scratch/Plimo" >>"$scratch/plimo.log" 2>&1 </dev/null &
    plimo_pid=$!
    poll find_window || fail "no window named FrameForm within $patience s (start $runs)"
    poll is_hidden || fail "the window is not minimised: state $(window_state | tr '\n' ' ')"
    kill -0 "$plimo_pid" 2>/dev/null || fail "Plimo exited right after creating its window"
}

# Restores the window as a click on its task-list entry does; clicks again while it is not the
# active one, as a user would: on a busy machine mutter sometimes brings it back without focus.
restore_minimised() {
    wmctrl -i -a "$wid" || fail "wmctrl could not restore the window"
    poll active_window "$wid" ||
        fail "the window did not come back: state $(window_state | tr '\n' ' ')"
}

# Window W is the active one; else asks the window manager, again at each poll, to make it so.
# Polled, not xdotool's --sync, which gives up after a fixed time and reports success.
active_window() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    xdotool windowactivate "$1" >/dev/null 2>&1
    return 1
}

activate() {
    poll active_window "$wid" || fail "the window did not become active"
}

# Presses the KEYs in window W (a dialog, say) once it is the active one.
press_in() {
    local w=$1
    shift
    poll active_window "$w" || fail "window $w did not become active to press $*"
    xdotool key --clearmodifiers "$@" >/dev/null 2>&1 || fail "xdotool could not press $* in window $w"
}

# Gives each character of TEXT that no key types a key of its own, before xdotool types it.
# Otherwise xdotool binds a spare key for each press alone and binds it back at once, and a busy
# Plimo, reading the keyboard map only after that, reads a key that types nothing.
bind_keys() { "$probe" bind-keys "$1" || fail "cannot give the characters of '$1' keys"; }

exited() { ! kill -0 "$plimo_pid" 2>/dev/null; }

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }

# Asks the window to close as the WM's close button does (WM_DELETE_WINDOW) and
# waits for the program to end with status 0.
close_plimo() {
    wmctrl -i -c "$wid" || fail "wmctrl could not ask the window to close"
    poll exited || fail "Plimo still runs $patience s after it was asked to close"
    wait "$plimo_pid"
    local status=$?
    plimo_pid=""
    [ "$status" -eq 0 ] || fail "Plimo exited with status $status"
    [ -f "$ini" ] || fail "Plimo.ini was not written beside the program"
    log "closed; Plimo.ini has $(wc -c <"$ini") bytes"
}

# Moves and resizes the window to the outer bounds X Y W H and waits for them.
place() {
    local x=$1 y=$2 w=$3 h=$4 l r t b
    read -r l r t b <<<"$(extents)"
    # wmctrl's width and height are the client's; the position is the frame's
    # (with NorthWest gravity, 1).
    wmctrl -i -r "$wid" -e "1,$x,$y,$((w - l - r)),$((h - t - b))" || fail "wmctrl could not move the window"
    # awesome takes the position for the client's (static gravity, whatever was asked): the
    # frame lands short by the frame's left and top; it is asked again for the client there.
    short() { [ "${PLIMO_WM:-}" = awesome ] && [ "$(frame)" = "$((x - l)) $((y - t)) $w $h" ]; }
    landed() { at_frame "$x $y $w $h" || short; }
    poll landed || fail "the window went to $(frame), not to $x $y $w $h"
    if short; then
        wmctrl -i -r "$wid" -e "1,$((x + l)),$((y + t)),$((w - l - r)),$((h - t - b))" ||
            fail "wmctrl could not move the window"
    fi
    poll at_frame "$x $y $w $h" || fail "the window went to $(frame), not to $x $y $w $h"
}

at_frame() { [ "$(frame)" = "$1" ]; }

# The ini's bytes as they should be: UTF-8 lines given here, CP932 and CR LF on disk.
expected_ini() {
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932
}

header="Plimo.exe 環境設定ファイル --- このファイルは、編集しないで下さい。"

# Checks Plimo.ini byte for byte against the lines given (UTF-8).
expect_ini() {
    expected_ini "$@" >"$scratch/expected.ini" || fail "the expectation is not CP932"
    if ! cmp -s "$scratch/expected.ini" "$ini"; then
        echo "--- expected (as UTF-8, <CR> marks CR)" >&2
        show_ini "$scratch/expected.ini" >&2
        fail "Plimo.ini differs from the expected bytes"
    fi
}

# The value of entry NAME (UTF-8) in Plimo.ini, converted to UTF-8.
ini_value() {
    iconv -f CP932 -t UTF-8 "$ini" | tr -d '\r' | sed -n "s/^$1=//p" | head -n 1
}

# The four bounds as Plimo.ini holds them: "Left Top Width Height".
ini_bounds() {
    echo "$(ini_value Left) $(ini_value Top) $(ini_value Width) $(ini_value Height)"
}

# The lines of a store with the given bounds, state and text and the designed font.
app_lines() {
    local left=$1 top=$2 width=$3 height=$4 state=$5 text=$6
    echo "$header"
    echo "Left=$left"
    echo "Top=$top"
    echo "Width=$width"
    echo "Height=$height"
    echo "WindowState=$state"
    echo "適当な文字=$text"
    echo "FontName=ＭＳ Ｐ明朝"
    echo "FontSize=18"
    echo "FontStyle=[fsBold,fsItalic]"
    echo "FontColor=16711680"
}

# expect_app_ini LEFT TOP WIDTH HEIGHT STATE TEXT
expect_app_ini() {
    local lines=()
    mapfile -t lines < <(app_lines "$@")
    expect_ini "${lines[@]}"
}

# Keeps Plimo.ini's bytes to compare later runs with.
keep_ini() { cp "$ini" "$scratch/kept.ini" || fail "cannot keep Plimo.ini"; }

# Writes Plimo.ini as app_lines gives it for LEFT TOP WIDTH HEIGHT STATE TEXT,
# and keeps its bytes.
store_app_ini() {
    local lines=()
    mapfile -t lines < <(app_lines "$@")
    expected_ini "${lines[@]}" >"$ini" || fail "cannot write the parameter file"
    keep_ini
}

# After a first start without a file: the window as designed was stored, and
# those bytes are kept; after a later one, the bytes kept.
expect_designed_then_kept() {
    if [ "$runs" -eq 1 ]; then
        expect_app_ini 193 126 465 355 0 "東京都特許許可局"
        keep_ini
    fi
    expect_kept_ini
}

# Restores the maximised window as its title bar's button does and waits for
# it at the outer bounds "X Y W H".
restore_maximised() {
    wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
    poll normal_frame "$1" ||
        fail "start $runs: restored to $(frame) (state $(window_state | tr '\n' ' ')), not to $1"
}

# Waits for the window to be maximised over the whole screen.
expect_maximised() {
    poll maximised_frame ||
        fail "start $runs: not maximised: frame $(frame), state $(window_state | tr '\n' ' ')"
}

# Plimo.ini holds exactly the bytes kept, after a run that changed nothing.
expect_kept_ini() {
    cmp -s "$scratch/kept.ini" "$ini" && return 0
    echo "--- kept (as UTF-8, <CR> marks CR)" >&2
    show_ini "$scratch/kept.ini" >&2
    fail "start $runs changed nothing, but Plimo.ini changed"
}

pass() {
    log "passed"
    exit 0
}

# --- Under any window manager (scripts/xvfb.sh --wm): checks that hold whatever the manager
# draws around the window and wherever its panels are.

# The work area X Y W H: the screen less the manager's panels.
work_area() { "$probe" workarea; }

# Maximises the window as its title bar's button does and waits until it is.
maximise_window() {
    wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz || fail "wmctrl could not maximise"
    poll is_maximised || fail "start $runs: not maximised: state $(window_state | tr '\n' ' ')"
    poll settled || fail "start $runs: the maximised window did not settle"
}

# Restores the maximised window as its title bar's button does; expects it at the outer
# bounds "X Y W H".
restore_window() {
    if [ "${PLIMO_WM:-}" = awesome ]; then
        # awesome leaves a request to unmaximise unanswered; its key for it (Super+M) it keeps.
        activate
        xdotool key --window "$wid" super+m || fail "xdotool could not press Super+M"
    else
        wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz || fail "wmctrl could not restore"
    fi
    expect_normal_at "$1"
}

# Minimises the window as its minimise button does and waits until it is.
minimise_window() {
    xdotool windowminimize --sync "$wid" >/dev/null 2>&1 || fail "xdotool could not minimise the window"
    poll is_hidden || fail "start $runs: not minimised: state $(window_state | tr '\n' ' ')"
}

# Waits for the window in the normal state at the outer bounds "X Y W H", and for it to stay.
expect_normal_at() {
    poll normal_frame "$1" && poll settled && normal_frame "$1" ||
        fail "start $runs: at $(frame) (state $(window_state | tr '\n' ' ')), not at $1"
}
