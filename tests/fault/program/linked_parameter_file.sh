#!/usr/bin/env bash
# A parameter file kept elsewhere and reached through a symbolic link beside the program: the
# window restores from the link's target, and closing replaces the target and keeps the link.
# Called as: linked_parameter_file.sh PLIMO PROBE SCRATCH, on a display from scripts/xvfb.sh.
. "$(dirname "$0")/../../e2e/lib.sh"

start_plimo
activate
place 250 150 500 380
close_plimo
mkdir -p "$scratch/real"
mv "$ini" "$scratch/real/Plimo.ini"
ln -s real/Plimo.ini "$ini"

start_plimo
[ "$(frame)" = "250 150 500 380" ] || fail "the window came up at $(frame), not where the file says"
activate
place 300 200 480 360
close_plimo
[ -L "$ini" ] || fail "the link was replaced by a file"
[ "$(readlink "$ini")" = real/Plimo.ini ] || fail "the link now names $(readlink "$ini")"
expect_app_ini 300 200 480 360 0 "東京都特許許可局"
leftover=$(ls -A "$scratch/real" | grep -v -x Plimo.ini)
[ -z "$leftover" ] || fail "left beside the target: $leftover"
pass
