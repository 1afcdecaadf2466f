#!/usr/bin/env bash
# Runs a command on a private X display: Xvfb (1280x1024x24) with a window manager on it.
#   scripts/xvfb.sh run [--wm MANAGER] [--rule maximized|iconic] COMMAND [ARGS...]
# MANAGER is openbox (the default), metacity, icewm, fluxbox, kwin, mutter, xfwm4, marco, awesome
# or i3 (its windows floating, as a desktop's dialogs and small tools are); each runs with a
# configuration and home of its own, so a user's settings stay out of the run. DISPLAY is set
# for COMMAND, and PLIMO_WM names the manager. --rule gives the manager a window rule that maps
# Plimo's windows maximised or minimised from their first start on; metacity, mutter, xfwm4,
# marco and i3 have none (i3 none that maps a window so), and with them the script exits with
# status 77 (skipped) at once. Xvfb and the manager are stopped afterwards,
# also when COMMAND fails or the script is interrupted. Exits with COMMAND's status.
# Under openbox, OPENBOX_RC names its configuration file: COMMAND may write one there (window
# rules, say) and apply it with "openbox --reconfigure". Under the others WM_HOME is the
# manager's home folder, where its configuration files lie (see wm_rule in tests/e2e/lib.sh).
set -uo pipefail

usage() {
    echo "usage: scripts/xvfb.sh run [--wm openbox|metacity|icewm|fluxbox|kwin|mutter|xfwm4|marco|awesome|i3] COMMAND [ARGS...]" >&2
    exit 2
}
[ "${1:-}" = run ] || usage
shift
manager=openbox rule=""
while [ "${1:-}" = --wm ] || [ "${1:-}" = --rule ]; do
    [ $# -ge 2 ] || usage
    case $1 in
        --wm) manager=$2 ;;
        --rule) rule=$2 ;;
    esac
    shift 2
done
case $rule in "" | maximized | iconic) ;; *) usage ;; esac
[ $# -gt 0 ] || usage

# The manager's program, and the package that brings it.
case $manager in
    openbox) wm_program=openbox wm_package=openbox ;;
    metacity) wm_program=metacity wm_package=metacity ;;
    icewm) wm_program=icewm wm_package=icewm ;;
    fluxbox) wm_program=fluxbox wm_package=fluxbox ;;
    kwin) wm_program=kwin_x11 wm_package=kwin-x11 ;;
    mutter) wm_program=mutter wm_package=mutter ;;
    xfwm4) wm_program=xfwm4 wm_package=xfwm4 ;;
    marco) wm_program=marco wm_package=marco ;;
    awesome) wm_program=awesome wm_package=awesome ;;
    i3) wm_program=i3 wm_package=i3-wm ;;
    *) usage ;;
esac

if [ -n "$rule" ] && case $manager in metacity | mutter | xfwm4 | marco | i3) true ;; *) false ;; esac; then
    echo "SKIPPED: $manager has no window rules"
    exit 77
fi

for tool in Xvfb wmctrl "$wm_program"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        case $tool in
            "$wm_program") hint="the package $wm_package has it" ;;
            *) hint="scripts/setup.sh test installs it" ;;
        esac
        echo "xvfb.sh: $tool is not installed ($hint)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/plimo-xvfb.XXXXXX") || exit 1
xvfb_pid=""
wm_pid=""
cmd_pid=""

stop() {
    local pid
    for pid in $cmd_pid $wm_pid $xvfb_pid; do
        # The manager leads a process group of its own (with its session bus, if any).
        if [ "$pid" = "$wm_pid" ]; then
            kill -- "-$pid" 2>/dev/null || continue
        else
            kill "$pid" 2>/dev/null || continue
        fi
        # Give it a moment to go; insist if it does not.
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
fail_prefix="xvfb.sh: "
# What the server and the manager said.
on_fail() {
    local log
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
    done
}

# Xvfb picks a free display number itself and writes it to the file once it
# accepts connections, so parallel runs never race for a number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 200); do
    read -r display <"$work/display" 2>/dev/null
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not report a display within 20 s"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY

# A config home of our own keeps a user's settings out of the run; the managers that read
# their files from the home get a home of their own as well.
mkdir -p "$work/config/openbox" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export OPENBOX_RC="$work/config/openbox/rc.xml"
export WM_HOME="$work/home" PLIMO_WM="$manager"
wm_env=(env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime")
case $manager in
    openbox) wm=(openbox) ;;
    # GSettings from memory: no D-Bus and no user's settings.
    metacity) wm=(env GSETTINGS_BACKEND=memory metacity) ;;
    icewm) wm=(env ICEWM_PRIVCFG="$work/home/.icewm" HOME="$work/home" icewm) ;;
    fluxbox) wm=(env HOME="$work/home" fluxbox) ;;
    # Both want a session bus of their own; KWin without compositing, which Xvfb cannot back.
    # KWin's bus address is kept, to see when it has read its rules.
    kwin) wm=(env HOME="$work/home" KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb dbus-run-session -- sh -c
        'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0" && exec kwin_x11' "$work/bus") ;;
    mutter) wm=(env HOME="$work/home" GSETTINGS_BACKEND=memory dbus-run-session -- mutter --x11) ;;
    # Its settings (xfconf) over a session bus of its own.
    xfwm4) wm=(env HOME="$work/home" dbus-run-session -- xfwm4 --compositor=off --sm-client-disable) ;;
    marco) wm=(env HOME="$work/home" GSETTINGS_BACKEND=memory marco --no-composite --sm-disable) ;;
    awesome) wm=(env HOME="$work/home" awesome --config "$work/config/awesome/rc.lua") ;;
    i3) wm=(env HOME="$work/home" i3 -c "$work/config/i3/config") ;;
esac
# awesome's default configuration, with a rule of ours where one is asked for.
if [ "$manager" = awesome ]; then
    mkdir -p "$work/config/awesome"
    rule_lua=""
    case $rule in
        maximized) rule_lua='{ rule = { class = "Plimo", type = "normal" }, properties = { maximized = true } },' ;;
        iconic) rule_lua='{ rule = { class = "Plimo", type = "normal" }, properties = { minimized = true } },' ;;
    esac
    sed -e "s#^awful.rules.rules = {#awful.rules.rules = { $rule_lua#" \
        /etc/xdg/awesome/rc.lua >"$work/config/awesome/rc.lua" || fail "cannot write awesome's configuration"
fi
# i3 with no bar (it would take a part of the screen) and Plimo's windows floating.
if [ "$manager" = i3 ]; then
    mkdir -p "$work/config/i3"
    printf '%s\n' 'font pango:monospace 8' 'for_window [class="Plimo"] floating enable' \
        >"$work/config/i3/config"
fi
mkdir -p "$work/home/.icewm"
# The rule, in the manager's own words, read when it starts. Plimo's WM_CLASS is Plimo, Plimo.
if [ -n "$rule" ]; then
    case $manager:$rule in
        openbox:maximized) entry="<maximized>yes</maximized>" ;;
        openbox:iconic) entry="<iconic>yes</iconic>" ;;
    esac
    case $manager in
        openbox)
            sed "s#</applications>#<application class=\"Plimo\" type=\"normal\">$entry</application></applications>#" \
                /etc/xdg/openbox/rc.xml >"$OPENBOX_RC" && grep -qF "$entry" "$OPENBOX_RC" ||
                fail "cannot write openbox's configuration"
            ;;
        icewm)
            option=startMaximized
            [ "$rule" = iconic ] && option=startMinimized
            echo "Plimo.$option: 1" >"$work/home/.icewm/winoptions"
            ;;
        fluxbox)
            option=Maximized
            [ "$rule" = iconic ] && option=Minimized
            mkdir -p "$work/home/.fluxbox"
            printf '[app] (class=Plimo)\n  [%s] {yes}\n[end]\n' "$option" >"$work/home/.fluxbox/apps"
            ;;
        kwin)
            # Rule 3 applies the setting initially, at the window's first mapping.
            if [ "$rule" = maximized ]; then
                settings="maximizehoriz=true\nmaximizehorizrule=3\nmaximizevert=true\nmaximizevertrule=3"
            else
                settings="minimize=true\nminimizerule=3"
            fi
            printf "[1]\nDescription=Plimo\nwmclass=Plimo\nwmclassmatch=1\n$settings\n\n[General]\ncount=1\nrules=1\n" \
                >"$work/config/kwinrulesrc"
            ;;
    esac
fi
setsid "${wm_env[@]}" "${wm[@]}" >"$work/wm.log" 2>&1 &
wm_pid=$!
# The manager is ready once it announces itself to clients.
ready=""
for _ in $(seq 300); do
    if wmctrl -m >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$wm_pid" 2>/dev/null || fail "$manager did not start"
    sleep 0.1
done
[ -n "$ready" ] || fail "$manager did not come up within 30 s"
# KWin announces itself before it reads its window rules, and offers its bus service after.
if [ "$manager" = kwin ]; then
    ready=""
    for _ in $(seq 300); do
        if [ -s "$work/bus" ] && DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus") dbus-send --session \
            --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.kde.KWin 2>/dev/null | grep -q true; then
            ready=1
            break
        fi
        sleep 0.1
    done
    [ -n "$ready" ] || fail "KWin offered no bus service within 30 s"
fi

# In the background, so that a signal to this script is handled at once.
"$@" &
cmd_pid=$!
wait "$cmd_pid"
status=$?
cmd_pid=""
exit "$status"
