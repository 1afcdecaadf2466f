#!/usr/bin/env bash
# A picture of the window as first shown, kept as e2e/plimo.png in the build
# folder: the Japanese captions are drawn in real glyphs at the widths of the
# designed faces, and every control sits where the form description puts it.
# Usage: screenshot.sh PLIMO PROBE SCRATCH PICTURE
. "$(dirname "$0")/lib.sh"
picture=$4

# A picture of the screen's area GEOMETRY in FILE, once it is the same as one of the last four
# taken before it: the window has painted what it was last asked to. One of four, not the last
# alone, since the text box's cursor blinks: on a busy machine every two pictures in a row may
# fall on either side of a blink.
shots=0
steady_picture() {
    local shot="$2.$((shots++ % 5)).png" earlier
    import -window root -crop "$1" +repage "$shot" 2>/dev/null || return 1
    for earlier in "$2".[0-4].png; do
        if [ "$earlier" != "$shot" ] && compare -metric AE "$earlier" "$shot" null: >/dev/null 2>&1; then
            mv "$shot" "$2"
            rm -f "$2".[0-4].png
            return 0
        fi
    done
    sleep 0.3
    return 1
}

start_plimo
activate
read -r fx fy fw fh <<<"$(frame)"
read -r el er et eb <<<"$(extents)"
mkdir -p "$(dirname "$picture")"
poll steady_picture "${fw}x${fh}+${fx}+${fy}" "$picture" ||
    fail "no steady picture of the window within $patience s"
log "picture of the window in $picture"

# Positions below are in the client area, as the form description gives them.
dark() { "$probe" dark "$picture" $(($1 + el)) $(($2 + et)) "$3" "$4"; }
colour() { "$probe" pixel "$picture" $(($1 + el)) $(($2 + et)); }
grey() {
    local c
    c=$(colour "$1" "$2")
    echo $(((16#${c:1:2} * 299 + 16#${c:3:2} * 587 + 16#${c:5:2} * 114) / 1000))
}

# A caption X Y W H: enough ink, starting at its left edge and ending near its
# designed width (a missing face, or boxes for glyphs, would end elsewhere).
# SHORT is how much narrower it may be: the designed widths come from a bold
# that widens every character by a pixel, which the stand-in face's bold does not.
caption() {
    local what=$1 x=$2 y=$3 w=$4 h=$5 short=$6 count left top right bottom
    read -r count left top right bottom <<<"$(dark "$((x - 4))" "$((y - 2))" "$((w + 24))" "$((h + 4))")"
    left=$((left - el)) right=$((right - el)) top=$((top - et)) bottom=$((bottom - et))
    log "$what: $count dark pixels from $left,$top to $right,$bottom (designed $x,$y ${w}x$h)"
    [ "$count" -ge $((w * h / 8)) ] || fail "$what: only $count dark pixels, the caption is not drawn"
    [ "$left" -ge "$x" ] && [ "$left" -le $((x + 3)) ] || fail "$what starts at x=$left, designed $x"
    [ "$right" -ge $((x + w - 1 - short - 6)) ] && [ "$right" -le $((x + w)) ] ||
        fail "$what ends at x=$right, designed width $w ends at $((x + w - 1))"
    [ "$top" -ge "$y" ] && [ "$bottom" -le $((y + h)) ] ||
        fail "$what spans y=$top..$bottom, designed $y..$((y + h - 1))"
}

# Ink centred in the rectangle X Y W H, as panel and button captions are.
centred() {
    local what=$1 x=$2 y=$3 w=$4 h=$5 count left top right bottom
    read -r count left top right bottom <<<"$(dark "$((x + 2))" "$((y + 2))" "$((w - 4))" "$((h - 4))")"
    left=$((left - el)) right=$((right - el)) top=$((top - et)) bottom=$((bottom - et))
    log "$what: $count dark pixels from $left,$top to $right,$bottom (box $x,$y ${w}x$h)"
    [ "$count" -ge 50 ] || fail "$what: only $count dark pixels, its caption is not drawn"
    local dx=$((left + right - 2 * x - w + 1)) dy=$((top + bottom - 2 * y - h + 1))
    [ "${dx#-}" -le 6 ] && [ "${dy#-}" -le 6 ] || fail "$what: its caption is not centred"
}

# A control's outline lies exactly on X Y W H: its edge pixels differ from the
# window's face and the pixels just outside are the face.
outline() {
    local what=$1 x=$2 y=$3 w=$4 h=$5 mx=$(($2 + $4 / 2)) my=$(($3 + $5 / 2)) p
    for p in "$x $my" "$((x + w - 1)) $my" "$mx $y" "$mx $((y + h - 1))"; do
        [ "$(colour $p)" != "$face" ] || fail "$what: no edge at $p (colour $(colour $p))"
    done
    for p in "$((x - 1)) $my" "$((x + w)) $my" "$mx $((y - 1))" "$mx $((y + h))"; do
        [ "$(colour $p)" = "$face" ] || fail "$what: $p just outside is $(colour $p), not the face $face"
    done
}

face=$(colour 4 40)
log "the window's face is $face"

caption Label1 16 16 243 16 16
caption Label2 16 104 316 16 21
caption Label3 16 192 281 16 18
caption Label4 16 280 368 12 0
caption Label5 16 296 296 12 0

# Nothing is drawn in the gaps between the controls.
for gap in "0 0 463 14" "0 34 463 12" "0 122 463 12" "0 258 463 20" "0 310 463 20"; do
    read -r count _ <<<"$(dark $gap)"
    [ "$count" -eq 0 ] || fail "$count dark pixels in the gap $gap of the client area"
done

# Panels: a lowered bevel, shadow at the top and left, light at the bottom and
# right, and the path centred in it.
for panel in "Panel1 16 48 425 33" "Panel2 16 136 425 33"; do
    read -r what x y w h <<<"$panel"
    outline $panel
    inside=$(grey $((x + 4)) $((y + 4)))
    [ "$(grey "$x" $((y + 4)))" -lt "$inside" ] && [ "$(grey $((x + 4)) "$y")" -lt "$inside" ] ||
        fail "$what: its top and left edges are not in shadow"
    [ "$(grey $((x + w - 1)) $((y + 4)))" -gt "$inside" ] && [ "$(grey $((x + 4)) $((y + h - 1)))" -gt "$inside" ] ||
        fail "$what: its bottom and right edges are not lit"
    centred $panel
done

# Edit1: white inside, the sample text in it.
outline Edit1 16 224 425 32
[ "$(grey 430 240)" -ge 240 ] || fail "Edit1 is not white inside: $(colour 430 240)"
read -r count _ <<<"$(dark 18 226 421 28)"
[ "$count" -ge 800 ] || fail "Edit1: only $count dark pixels, its text is not drawn"

outline Button1 320 184 75 25
centred Button1 320 184 75 25

# Edit1's text unselected, kept beside the picture to compare with the face's own glyphs: a
# steady picture once End has taken the selection away, whose highlight fills the row above the
# characters' tops (white without it).
unselected_picture() {
    local count
    steady_picture "$1" "$2" && read -r count _ <<<"$("$probe" dark "$2" 4 4 52 1)" &&
        ((count < 26))
}
xdotool key End >/dev/null 2>&1 || fail "cannot move the cursor to the end of Edit1"
poll unselected_picture "425x32+$((fx + el + 16))+$((fy + et + 224))" "${picture%.png}-edit1.png" ||
    fail "no steady picture of Edit1 without its selection within $patience s"
close_plimo
pass
