#!/usr/bin/env bash
# What a screen reader and a small window meet: the child windows in the order a screen reader
# reads them, each caption right before the control it names (so the text box bears its
# caption's name) and Tab's stops in their order; made smaller than its controls, the window
# shows scroll bars, and grown again none. Closed, it stores the bounds it was left at.
. "$(dirname "$0")/lib.sh"

probe() { wine_run "$scratch/window_probe.exe" "$1" FrameForm 2>/dev/null | tr -d '\r'; }
bars_are() { [ "$(probe scrollbars)" = "$1" ]; }
resize_to() {
    wmctrl -i -r "$wid" -e "0,193,126,$1,$2" || fail "wmctrl could not resize the window"
}

start_plimo
order=$(probe children)
expected="Static アプリケーションの実行ファイル名
Static $windows_scratch\\Plimo.exe
Static アプリケーションのパラメータ保存ファイル名
Static $windows_scratch\\Plimo.ini
Static ここに適当な文字を書き込んで下さい。
Edit 東京都特許許可局
Button フォント
Static ※ウィンドウの位置やサイズ、文字やフォントを適当に変更して終了すると
Static 変更された内容がバラメータ保存ファイルに保存されます。"
[ "$order" = "$expected" ] || fail "the child windows are in this order:
$order"
bars_are -- || fail "the designed window shows scroll bars: $(probe scrollbars)"

resize_to 300 200
poll bars_are HV || fail "at 300 x 200 the window shows the scroll bars $(probe scrollbars), not HV"
resize_to 600 200
poll bars_are -V || fail "at 600 x 200 the window shows the scroll bars $(probe scrollbars), not -V"
resize_to 600 450
poll bars_are -- || fail "at 600 x 450 the window shows the scroll bars $(probe scrollbars)"
poll settled || fail "the window did not settle"
read -r left top width height _ <<<"$(rect)"
close_plimo
expect_app_ini "$left" "$top" "$width" "$height" 0 "東京都特許許可局"
pass
