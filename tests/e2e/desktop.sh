#!/usr/bin/env bash
# One start mode under one window manager (scripts/xvfb.sh --wm chooses it): the window comes
# back at the outer bounds and in the state it was left in, run after run, whatever frame the
# manager draws, whenever it tells the frame and however it restores a window.
#   desktop.sh PLIMO PROBE SCRATCH MODE
#   restarts         a first start as designed, then restarts at the stored bounds
#   maximised_close  closed maximised, started maximised and restored, run after run
#   minimised_close  minimised with its button and closed (stores the state from before), and
#                    started minimised from the file and closed minimised (stores minimised)
#   minimised_start  started minimised from the file and restored: at the stored bounds, and
#                    a move then is stored
#   rule_maximised   maximised by the manager's rule at every start (xvfb.sh --rule maximized),
#                    restored, moved: the move is stored and the next restore comes back to it
#   off_screen       stored bounds a user could not reach are brought onto the work area (a
#                    window as large as the work area may be maximised by the manager then),
#                    and written back as stored while the user has not moved the window
. "$(dirname "$0")/lib.sh"

mode=${4:-}
name="desktop.${PLIMO_WM:-openbox}.$mode"
# i3 tiles a window, a floating rule notwithstanding here, and tells it no frame
# (_NET_FRAME_EXTENTS): it decides the bounds, by design.
[ "${PLIMO_WM:-}" = i3 ] && skip "i3 tiles the window and tells no frame"
text="東京都特許許可局"

case $mode in
restarts)
    start_plimo
    expect_normal_at "193 126 465 355"
    close_plimo
    expect_app_ini 193 126 465 355 0 "$text"
    keep_ini
    for _ in 2 3 4; do
        start_plimo
        expect_normal_at "193 126 465 355"
        close_plimo
        expect_kept_ini
    done
    ;;
maximised_close)
    store_app_ini 250 150 500 380 0 "$text"
    start_plimo
    expect_normal_at "250 150 500 380"
    maximise_window
    close_plimo
    expect_app_ini 250 150 500 380 2 "$text"
    keep_ini
    for _ in 2 3; do
        start_plimo
        poll is_maximised || fail "start $runs: not maximised: state $(window_state | tr '\n' ' ')"
        restore_window "250 150 500 380"
        maximise_window
        close_plimo
        expect_kept_ini
    done
    start_plimo
    restore_window "250 150 500 380"
    close_plimo
    expect_app_ini 250 150 500 380 0 "$text"
    ;;
minimised_close)
    store_app_ini 250 150 500 380 0 "$text"
    start_plimo
    expect_normal_at "250 150 500 380"
    minimise_window
    close_plimo
    expect_kept_ini
    store_app_ini 250 150 500 380 1 "$text"
    for _ in 2 3 4; do
        start_plimo_minimised
        sleep 0.5 # what the manager does right after mapping the window is part of the test
        is_hidden || fail "start $runs: the window did not stay minimised"
        close_plimo
        expect_kept_ini
    done
    ;;
minimised_start)
    store_app_ini 250 150 500 380 1 "$text"
    start_plimo_minimised
    restore_minimised
    expect_normal_at "250 150 500 380"
    close_plimo
    expect_app_ini 250 150 500 380 0 "$text"
    store_app_ini 250 150 500 380 1 "$text"
    start_plimo_minimised
    restore_minimised
    expect_normal_at "250 150 500 380"
    place 300 200 520 400
    close_plimo
    expect_app_ini 300 200 520 400 0 "$text"
    ;;
rule_maximised)
    bounds="193 126 465 355"
    for _ in 1 2 3; do
        start_plimo
        poll is_maximised || fail "start $runs: the rule did not maximise the window"
        restore_window "$bounds"
        read -r left top _ <<<"$bounds"
        bounds="$((left + 40)) $((top + 25)) 465 355"
        place $bounds
        close_plimo
        expect_app_ini $bounds 0 "$text"
    done
    ;;
off_screen)
    # awesome keeps a window below its bar, while the work area it gives (_NET_WORKAREA) is the
    # whole screen: a window brought to the work area's top is moved below the bar, by design.
    [ "${PLIMO_WM:-}" = awesome ] && skip "awesome's work area does not leave out its bar"
    read -r ax ay aw ah <<<"$(work_area)"
    log "work area $ax $ay $aw $ah"
    # Stored bounds and where the window must come up.
    cases=(
        "5000 3000 465 355|$((ax + aw - 465)) $((ay + ah - 355)) 465 355"
        "-2000 -1500 465 355|$ax $ay 465 355"
        "300 $((ay - 100)) 465 355|300 $ay 465 355"
        "100 100 3000 2000|$ax $ay $aw $ah"
    )
    for case in "${cases[@]}"; do
        stored=${case%%|*} shown=${case#*|}
        log "stored $stored: expected at $shown"
        store_app_ini $stored 0 "$text"
        start_plimo
        if [ "$shown" = "$ax $ay $aw $ah" ]; then
            # As large as the work area: mutter and KWin maximise such a window, and fluxbox
            # keeps its frame beyond it; its title bar is on the work area's corner all the same.
            corner() { [[ "$(frame)" == "$ax $ay "* ]]; }
            poll corner || fail "start $runs: at $(frame), not at the work area's corner $ax $ay"
            close_plimo
            state=$(ini_value WindowState)
            case $state in
                # As stored, or where the manager put it (which counts as a move).
                0) [[ "$(ini_bounds)" == "$stored" || "$(ini_bounds)" == "$ax $ay "* ]] ||
                    fail "stored bounds $(ini_bounds)" ;;
                2) expect_app_ini $stored 2 "$text" ;; # closed maximised: the bounds read
                *) fail "WindowState=$state" ;;
            esac
        else
            expect_normal_at "$shown"
            close_plimo
            expect_app_ini $stored 0 "$text"
        fi
    done
    ;;
*)
    fail "no such mode '$mode'"
    ;;
esac
pass
