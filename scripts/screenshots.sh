#!/usr/bin/env bash
# Screenshots of the four windows for review (not a test): starts gkcoord on
# a virtual screen with a window manager (icewm), opens every window with
# mouse clicks, computes once in each conversion window, and writes
# shots/<window>.png, shots/save_dialog.png, shots/close_button.png (the
# Close button four times enlarged), shots/screen.png and shots/screen_2x.png
# (QT_SCALE_FACTOR=2).
# Usage: scripts/screenshots.sh [OUTPUT_DIR]     (needs a build in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-shots}"
mkdir -p "$out"
need=()
for p in xvfb xdotool imagemagick icewm; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ "${#need[@]}" -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

export DISPLAY=:93
Xvfb "$DISPLAY" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
HOME=$(mktemp -d) icewm >/dev/null 2>&1 &
wm=$!
trap 'kill $app $wm $xvfb 2>/dev/null || true' EXIT
sleep 1
LC_ALL=ru_RU.UTF-8 build/bin/gkcoord >/dev/null 2>&1 &
app=$!
sleep 1.5

window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }
# Clicks at x, y within the window's client area (below its menu bar, if any).
click() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.4
}
shot() { import -window "$1" "$out/$2.png"; }

start=$(window "Перевод координат")
shot "$start" start
convert "$out/start.png" -crop 90x34+60+72 -scale 400% "$out/close_button.png"
click "$start" 100 20                     # Button1: the forward window
forward=$(window "Прямоугольные по геодезическим")
click "$forward" 40 112                   # Button1 (Вычислить), below the menu bar
click "$forward" 40 112
click "$forward" 150 10                   # the menu item О программе
about=$(window "О программе")
shot "$about" about
xdotool windowunmap "$about"
shot "$forward" forward
click "$forward" 80 8                     # the menu item Сохранить
import -window root "$out/save_dialog.png"
xdotool key Escape
sleep 0.4
xdotool windowunmap "$forward"
click "$start" 100 52                     # Button2: the inverse window
inverse=$(window "Геодезические по прямоугольным")
click "$inverse" 172 36                   # CheckBox1
click "$inverse" 136 64                   # Button1
shot "$inverse" inverse
import -window root "$out/screen.png"
kill $app
QT_SCALE_FACTOR=2 LC_ALL=ru_RU.UTF-8 build/bin/gkcoord >/dev/null 2>&1 &
app=$!
sleep 1.5
start=$(window "Перевод координат")
click "$start" 200 40                     # Button1 at twice the size
import -window root "$out/screen_2x.png"
echo "screenshots in $out/"
