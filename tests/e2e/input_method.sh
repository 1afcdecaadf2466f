#!/usr/bin/env bash
# Japanese input through a real input method: ibus with the mozc engine, reached
# through Qt's ibus plugin. Alt with a letter types nothing into the text box; a
# commit holding a wave dash (what mozc gives for ~) is kept whole, the wave dash
# stored as CP932's ～; the font dialog's size box keeps the input method off, so
# 12 typed there is 12. The engine refuses to run as root: as root, the program
# and the input method run as nobody.
# Skipped when the input method's packages or a way to run as an ordinary user
# are missing.
. "$(dirname "$0")/lib.sh"

for tool in ibus-daemon ibus; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian package ibus)"
done
[ -f /usr/share/ibus/component/mozc.xml ] && [ -x /usr/lib/mozc/mozc_server ] ||
    skip "the mozc engine is not installed (Debian package ibus-mozc)"
command -v dbus-send >/dev/null 2>&1 || skip "dbus-send is not installed (Debian package dbus-bin)"

as_root=""
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null 2>&1 || skip "the engine refuses root, and setpriv (util-linux) is not installed to run as nobody"
    as_root=1
    private_scratch nobody nogroup
fi
# A short home of its own: ibus puts its bus on an abstract socket named after the home,
# and such a name holds at most 107 bytes, which a clone's deep build folder can pass.
home=$(mktemp -d "${TMPDIR:-/tmp}/plimo-im.XXXXXX") || fail "cannot create a home for the input method"
mkdir -p "$home/.config/mozc" "$home/runtime" || fail "cannot create $home"
chmod 700 "$home/runtime"
# mozc starts in hiragana when its engine is chosen, as a user who turned it on.
cat >"$home/.config/mozc/ibus_config.textproto" <<'EOF'
engines {
  name: "mozc-jp"
  longname: "Mozc"
  layout: "default"
  layout_variant: ""
  layout_option: ""
  rank: 80
}
active_on_launch: True
EOF
session_env=(env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/.config"
    XDG_CACHE_HOME="$home/.cache" GSETTINGS_BACKEND=memory DISPLAY="$DISPLAY")
if [ -n "$as_root" ]; then
    chown -R nobody:nogroup "$scratch" "$home" || fail "cannot give $scratch to nobody"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${session_env[@]}")
else
    as_user=("${session_env[@]}")
fi
plimo_runner=("${as_user[@]}" QT_IM_MODULE=ibus)

ibus_pid=""
# The daemon, and what it started in this home (the engine, mozc's server, which
# outlives it), each by its id.
stop_ibus() {
    local pid pids=()
    [ -n "$ibus_pid" ] && pids+=("$ibus_pid")
    for pid in /proc/[0-9]*; do
        { tr '\0' '\n' <"$pid/environ"; } 2>/dev/null | grep -qxF "HOME=$home" &&
            pids+=("${pid#/proc/}")
    done
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        gone() { ! kill -0 "$pid" 2>/dev/null; }
        poll gone || kill -KILL "$pid" 2>/dev/null
    done
    [ -n "$ibus_pid" ] && wait "$ibus_pid" 2>/dev/null
    ibus_pid=""
}
trap 'stop_plimo; stop_ibus; rm -rf "$home"; drop_private_scratch' EXIT

"${as_user[@]}" ibus-daemon --replace --panel=disable --xim=false >"$scratch/ibus.log" 2>&1 &
ibus_pid=$!
ibus_up() { "${as_user[@]}" ibus list-engine >/dev/null 2>&1; }
poll ibus_up || fail "ibus-daemon did not answer within $patience s"
"${as_user[@]}" ibus list-engine 2>/dev/null | grep -q 'mozc-jp' || skip "ibus lists no mozc-jp engine"
"${as_user[@]}" ibus engine mozc-jp >/dev/null 2>&1
engine_set() { [ "$("${as_user[@]}" ibus engine 2>/dev/null)" = mozc-jp ]; }
poll engine_set || fail "ibus did not take the mozc engine"
# Choosing the engine starts it, and it starts mozc's server, which the first key would
# wait for (on a busy machine longer than a test's patience): ready once the server listens,
# as its session file tells.
mozc_listens() { [ -e "$home/.config/mozc/.session.ipc" ]; }
poll mozc_listens || fail "mozc's server did not listen within $patience s"
# Once the text box has the focus, ibus has its input context as the focused one: keys that
# came sooner would reach no engine.
ibus_address=$("${as_user[@]}" ibus address 2>/dev/null)
box_context_focused() {
    "${as_user[@]}" dbus-send --bus="$ibus_address" --print-reply --dest=org.freedesktop.IBus \
        /org/freedesktop/IBus org.freedesktop.IBus.CurrentInputContext 2>/dev/null |
        grep -q 'object path "/org/freedesktop/IBus/InputContext_'
}

key() { xdotool key --delay 100 "$@" || fail "xdotool could not press $*"; }
# The text box (client 16,224, 425 x 32) in a picture of the window, over the part that its
# first characters cover (left of where the cursor stands after them, so that its blinking does
# not count): how many rows are dark across it and how much of it is dark; and how much ink the
# whole box holds.
box_ink() {
    local l t fx fy fw fh band
    read -r l _ t _ <<<"$(extents)"
    read -r fx fy fw fh <<<"$(frame)"
    band=("$scratch/box.png" $((20 + l)) $((226 + t)) 56 28)
    import -window root -crop "${fw}x${fh}+${fx}+${fy}" +repage "$scratch/box.png" 2>/dev/null &&
        "$probe" dark-rows "${band[@]}" &&
        "$probe" dark "${band[@]}" | cut -d' ' -f1 &&
        "$probe" dark "$scratch/box.png" $((18 + l)) $((226 + t)) 421 28 | cut -d' ' -f1
}
# A selection darkens most of the part (its text is light); a composition's underline darkens
# one or two of its rows; a plain text none.
box_is() {
    local rows part ink
    { read -r rows && read -r part && read -r ink; } < <(box_ink) || return 1
    case $1 in
    selected) ((part >= 56 * 28 / 2)) ;;
    composing) ((rows >= 1 && rows <= 3 && part < 56 * 28 / 2)) ;;
    plain) ((rows == 0 && part < 56 * 28 / 2 && ink >= 150)) ;;
    esac
}

start_plimo
activate
poll box_context_focused || fail "ibus has no focused input context within $patience s"
poll box_is selected || fail "the text box's text is not selected"
key alt+s alt+x
xdotool type --delay 100 'juuji~' || fail "xdotool could not type"
poll box_is composing || fail "nothing was composed in the text box: is the input method on?"
key Return
poll box_is plain || fail "the composition in the text box was not committed"

# The font dialog's size box takes 12 as typed, not composed.
dialog_up() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(dialog_window)" ]; }
dialog_gone() { ! dialog_window >/dev/null; }
key Tab space
poll dialog_up || fail "no active font dialog after Tab and Space"
key alt+s ctrl+a 1 2 Return
poll dialog_gone || fail "Return in the size box did not confirm the font dialog (composing there?)"
poll is_active || fail "the window did not get the focus back"
close_plimo

mapfile -t lines < <(app_lines 193 126 465 355 0 "じゅうじ～")
lines[8]="FontSize=12"
expect_ini "${lines[@]}"
pass
