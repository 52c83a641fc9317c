#!/usr/bin/env bash
# Takes the README's screenshots of a built program: the two pages of the main
# window and a picture generated with a sample text, into docs/.
#
#     packaging/make-screenshots.sh [build-folder]      (default: build)
#
# Runs the program on a virtual display and works it with the pointer and the
# keyboard; needs the Debian packages xvfb, xdotool, xclip and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
program=$(realpath "$build_dir/parvenor")
docs=$(pwd)/docs
mkdir -p "$docs"

if [ -z "${PARVENOR_SCREENSHOT_DISPLAY:-}" ]; then
    export PARVENOR_SCREENSHOT_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
HOME=$work "$program" &
window=
for _ in $(seq 50); do
    window=$(xdotool search --name '^Parvenor$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the window did not open" >&2; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"   # X, Y of the window

# Clicks at a place in the window, in pixels from its top left corner.
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.3; }
type_text() { xdotool key ctrl+a; xdotool type --delay 50 "$1"; sleep 0.3; }

# The text, pasted into the editor (its quotation marks are the Chinese ones).
# shellcheck disable=SC1111
printf '%s\n' \
    "Parvenor：把长篇文字生成一张图片" \
    "" \
    "输入或粘贴文字，选好字体、字号、颜色、" \
    "字形、边距和行距，点击“生成图像”，" \
    "每一行文字依次画在一张白色图片上，" \
    "方便在限制字数的地方发布长文。" |
    xclip -selection clipboard -in
click 279 175
xdotool key ctrl+a ctrl+v; sleep 0.3
click 28 282                        # 加粗
click 189 306; type_text 12         # 字号
click 429 305                       # 颜色: four down from clBlack is clNavy
xdotool key Down Down Down Down Return; sleep 0.3
click 79 334; type_text jpg         # 格式
click 279 175; xdotool key ctrl+Home

click 364 376                       # 生成图像
for _ in $(seq 25); do [ -s temp.jpg ] && break; sleep 0.2; done
[ -s temp.jpg ] || { echo "no temp.jpg was generated" >&2; exit 1; }
convert temp.jpg -strip "$docs/screenshot-picture.png"
sleep 0.5
import -window "$window" "$docs/screenshot-settings.png"

click 104 76                        # 关于我们
sleep 0.5
import -window "$window" "$docs/screenshot-about.png"
echo "Screenshots in $docs"
