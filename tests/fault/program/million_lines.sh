#!/usr/bin/env bash
# A parameter file of a million lines: the window starts from it without an error box, closes
# without one, and the file comes back byte for byte (the window's ten entries come first and
# hold what the window shows, so closing rewrites them with the same values).
# Called as: million_lines.sh PLIMO PROBE SCRATCH, on a display from scripts/xvfb.sh.
. "$(dirname "$0")/../../e2e/lib.sh"

patience=60
{
    app_lines 193 126 465 355 0 "東京都特許許可局" | sed 's/$/\r/' | iconv -f UTF-8 -t CP932
    awk 'BEGIN { for (i = 1; i <= 999989; i++) printf "Key%07d=value %07d some text\r\n", i, i }'
} >"$ini" || fail "cannot write $ini"
[ "$(wc -l <"$ini")" -eq 1000000 ] || fail "the file does not hold a million lines"
cp "$ini" "$scratch/before.ini"

start_plimo
close_plimo
cmp -s "$ini" "$scratch/before.ini" || fail "the million-line file did not come back byte for byte"
pass
