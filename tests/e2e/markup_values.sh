#!/usr/bin/env bash
# Values that look like markup, where the window reports them in its error box:
# the box shows them as plain text, so <img src=/dev/zero> reads nothing (as
# rich text it read until memory ran out), <img src=fifo> does not hang the
# start, and <h1> is no heading: each box is as tall as one line of text makes
# it. A watchdog stops Plimo when it grows beyond 1 GB.
. "$(dirname "$0")/lib.sh"

mkfifo "$scratch/fifo" || fail "cannot make a FIFO"
limit_kb=$((1024 * 1024))

box() { xdotool search --all --onlyvisible --pid "$plimo_pid" --name '^Plimo$' 2>/dev/null | head -n 1; }
no_box() { [ -z "$(box)" ]; }
# The box is up; fails the scenario as soon as Plimo outgrows the limit.
box_within_limit() {
    local rss
    rss=$(ps -o rss= -p "$plimo_pid" 2>/dev/null) || fail "Plimo ended before its error box showed"
    ((rss <= limit_kb)) || fail "Plimo grew to $((rss / 1024)) MB before its error box showed"
    [ -n "$(box)" ]
}

heights=()
for value in '<img src=/dev/zero>' '<img src=fifo>' '<h1>見出し</h1>'; do
    log "Width=$value"
    expected_ini "$header" "Left=100" "Top=100" "Width=$value" "Height=300" "WindowState=0" \
        "適当な文字=x" "FontName=ＭＳ Ｐ明朝" "FontSize=18" "FontStyle=[fsBold,fsItalic]" \
        "FontColor=16711680" >"$ini" || fail "cannot write $ini"
    # From the scratch folder, where rich text would find "fifo".
    (cd "$scratch" && exec ./Plimo >>"$scratch/plimo.log" 2>&1 </dev/null) &
    plimo_pid=$!
    poll box_within_limit || fail "no error box for Width=$value within $patience s"
    b=$(box)
    read -r _ _ _ h <<<"$("$probe" geometry "$b" | cut -d' ' -f2-5)"
    heights+=("$h")
    press_in "$b" Return
    poll no_box || fail "the error box stays up"
    poll find_window --all --onlyvisible --pid "$plimo_pid" || fail "the window did not show after the error box"
    poll settled || fail "the window did not settle"
    close_plimo
    # The bad Width alone kept its designed value, and was stored so.
    expect_app_ini 100 100 465 300 0 "x"
done
log "box heights: ${heights[*]}"
[ "${heights[0]}" = "${heights[1]}" ] && [ "${heights[1]}" = "${heights[2]}" ] ||
    fail "the boxes differ in height (${heights[*]}): some text was not one plain line"
pass
