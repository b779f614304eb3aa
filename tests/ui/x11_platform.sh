#!/usr/bin/env bash
# The windows on a real X server with a real window manager (Xvfb, icewm),
# as a user meets them under ru_RU.UTF-8:
# - one task-bar entry: every window but the start window is its transient
#   (WM_TRANSIENT_FOR) and has _NET_WM_STATE_SKIP_TASKBAR, the Save dialog too;
# - minimizing the start window (by the window manager) takes the other
#   windows off the screen, and restoring it brings them back, with one
#   task-bar entry still and the focus where it was;
# - the Save dialog speaks Russian and stands centred on the screen, and
#   leaves its window's widgets without X windows of their own;
# - a paste of nothing into a result log (Ctrl+V, the middle button) does
#   nothing; a window minimized by itself comes back by its command;
# - a computation under the locale's decimal comma, saved where typed;
# - the start window carries the program's icon (_NET_WM_ICON);
# - --minimized starts iconic, --maximized maximized.
# Usage: x11_platform.sh GKCOORD       (exit 77: a tool is missing, skipped)
set -uo pipefail
gkcoord=$1
for tool in Xvfb icewm icesh xdotool xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || { echo "SKIP: no ru_RU.UTF-8"; exit 77; }
work=$(mktemp -d)
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# wait_for COMMAND...: polls it up to 15 s (WAIT=S: S seconds; a loaded
# machine): waits on conditions, never for a fixed time
wait_for() {
  local deadline=$((SECONDS + ${WAIT:-15}))
  until "$@" 2>/dev/null; do [ "$SECONDS" -lt "$deadline" ] || return 1; sleep 0.05; done
}
wait_for test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
app=""
wm=""
trap 'kill $app $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
# The window manager first: without it no check means anything. A loaded
# machine starts it slowly; one that did not come up is started again.
for attempt in 1 2 3; do
  HOME=$work icewm >/dev/null 2>&1 &
  wm=$!
  WAIT=20 wait_for wm_running && break
  echo "the window manager did not start within 20 s (attempt $attempt)" >&2
  kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null
  wm=""
done
if [ -z "$wm" ]; then
  echo "FAIL: the window manager did not start"
  exit 1
fi
failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}
# window TITLE: waits up to 15 s for a window so titled. Searched again
# and again rather than by one "search --sync": xdotool gives up at the
# first X error, and a window that goes away while it walks the tree (the
# window manager's, at its start) is one.
found() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 | grep .; }
window() {
  local id
  wait_for found "$1" >/dev/null
  id=$(found "$1")
  [ -n "$id" ] || echo "no window titled '$1' appeared within 15 s" >&2
  echo "$id"
}
# The windows that have a task-bar entry, as icewm counts them: managed and
# without SKIP_TASKBAR, or asking for attention (an urgent window has one).
taskbar_entries() {
  local n=0 w state
  for w in $(xprop -root _NET_CLIENT_LIST | grep -o '0x[0-9a-f]*'); do
    state=$(xprop -id "$w" _NET_WM_STATE)
    if ! grep -q SKIP_TASKBAR <<< "$state" || grep -q DEMANDS_ATTENTION <<< "$state"; then
      n=$((n + 1))
    fi
  done
  echo "$n"
}
one_entry() { [ "$(taskbar_entries)" = 1 ]; }
active_is() { [ "$(xprop -root _NET_ACTIVE_WINDOW | grep -o '0x[0-9a-f]*')" = "$1" ]; }
# mapped / unmapped WINDOW: waits for the state
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
hidden() { ! viewable "$1"; }
mapped() { wait_for viewable "$1"; }
unmapped() { wait_for hidden "$1"; }
# focus WINDOW: activates it and waits until the window manager says so
is_active() { [ "$(xdotool getactivewindow)" = "$1" ]; }
focus() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  wait_for is_active "$1" || { echo "window $1 did not get the focus within 15 s" >&2; return 1; }
}
click() {  # click WINDOW X Y, within the window (the server keeps events in order)
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
}
start_app() {  # on this X server, whatever platform the environment names
  env -u LANGUAGE LC_ALL=ru_RU.UTF-8 HOME=$work QT_QPA_PLATFORM=xcb "$gkcoord" "$@" >/dev/null 2>&1 &
  app=$!
}

start_app
start=$(window "Перевод координат")
click "$start" 100 20  # the forward window
forward=$(window "Прямоугольные по геодезическим")
check "the forward window is the start window's transient" \
  bash -c "xprop -id $forward WM_TRANSIENT_FOR | grep -qi \"$(printf '0x%x' "$start")\$\""
check "the forward window keeps out of the task bar" \
  bash -c "xprop -id $forward _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR"
check "the start window has the task-bar entry" \
  bash -c "! xprop -id $start _NET_WM_STATE | grep -q SKIP_TASKBAR"
check "the start window carries the program's icon in every built-in size" \
  bash -c "xprop -id $start _NET_WM_ICON | grep -c 'Icon (' | grep -qx 5"

# The inverse window too (the start window's second button), which has the focus.
focus "$start"
xdotool key --window "$start" Tab
xdotool key space
inverse=$(window "Геодезические по прямоугольным")
# Three cycles each way (restored by activation, as a task-bar click does,
# and by icesh without it), with the focus on the inverse window and on the
# start window: the others go and come back, one entry, the focus kept.
hex() { printf '0x%x' "$1"; }
for had_focus in "$inverse" "$start"; do
  check "the window to keep the focus has it" focus "$had_focus"
  for cycle in 1 2 3 4 5 6; do
    way=$([ "$cycle" -le 3 ] && echo "activated" || echo "restored by icesh")
    xdotool windowminimize "$start"
    check "minimized ($cycle): the forward window goes along" unmapped "$forward"
    check "minimized ($cycle): the inverse window goes along" unmapped "$inverse"
    if [ "$cycle" -le 3 ]; then xdotool windowactivate "$start"; else icesh -window "$start" restore; fi
    check "$way ($cycle): the forward window is back" mapped "$forward"
    check "$way ($cycle): the inverse window is back" mapped "$inverse"
    check "$way ($cycle): one task-bar entry" wait_for one_entry
    check "$way ($cycle): the focus where it was" wait_for active_is "$(hex "$had_focus")"
  done
done

# A paste of nothing: no program owns the clipboard or the selection here.
focus "$forward"
click "$forward" 150 190  # into the result log
xdotool key --window "$forward" ctrl+v
xdotool click 2
# Whether the program took them and lives on shows below: it answers the
# commands that come after them (the X server keeps the events in order).
pasted=$app

# The forward window minimized by itself comes back by the start window's
# button (the two conversion windows moved off the start window first).
xdotool windowmove --sync "$inverse" 600 380
xdotool windowmove --sync "$forward" 20 380
xdotool windowminimize "$forward"
check "the forward window minimizes by itself" unmapped "$forward"
focus "$start"
click "$start" 100 20
check "a window minimized by itself comes back by its command" mapped "$forward"

focus "$forward"
click "$forward" 25 8  # the menu item Вычислить, on the prefilled point
click "$forward" 110 8  # the menu item Сохранить, in its middle (fonts move its edges)
dialog=$(window "Сохранить как")
# What the screen showed instead, for whoever reads the failure
# (GK_X11_SHOTS=DIR keeps it).
if [ -z "$dialog" ] && [ -n "${GK_X11_SHOTS:-}" ]; then
  import -window root "$GK_X11_SHOTS/no-save-dialog.png" 2>/dev/null || true
  xdotool search --onlyvisible --name . getwindowname %@ > "$GK_X11_SHOTS/windows.txt" 2>/dev/null || true
fi
check "a paste of nothing (Ctrl+V, the middle button) in the log left the program running" \
  bash -c "kill -0 $pasted && test -n '$dialog'"
check "the Save dialog is titled in Russian" test -n "$dialog"
if [ -n "$dialog" ]; then
  check "the Save dialog keeps out of the task bar" \
    bash -c "xprop -id $dialog _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR"
  # Its frame's centre on the screen's (1024x768), to a pixel: the
  # window manager's borders and caption count.
  frame_centre() {
    local X Y WIDTH HEIGHT l r t b
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    read -r l r t b < <(xprop -id "$dialog" _NET_FRAME_EXTENTS | grep -oE '[0-9]+(, [0-9]+){3}' | tr -d ,)
    [ -n "$b" ] || return 1
    local cx=$(( (X - l + X + WIDTH + r) / 2 )) cy=$(( (Y - t + Y + HEIGHT + b) / 2 ))
    [ $((cx - 512)) -ge -1 ] && [ $((cx - 512)) -le 1 ] && [ $((cy - 384)) -ge -1 ] && [ $((cy - 384)) -le 1 ]
  }
  check "the Save dialog's frame is centred on the screen" wait_for frame_centre
  # Saved where typed: the line of the prefilled point, read with the
  # locale's decimal comma (a program that ignored the locale would refuse
  # "43,9023" and log nothing).
  xdotool type --delay 20 "$work/log.txt"
  xdotool key Return
  wait_for test -s "$work/log.txt"
  check "the log, computed under ru_RU and saved, has the point's line with decimal commas" \
    grep -q '^51 38 43,9023  24 02 13,1360  5728374,724  4 710198,207' "$work/log.txt"
  unmapped "$dialog"
  check "the Save dialog leaves its window without native child windows" \
    bash -c "! xwininfo -tree -id $forward | grep -q '\"gkcoord\"'"
fi
kill "$app"; wait "$app" 2>/dev/null

iconic() { xprop -id "$(xdotool search --name '^Перевод координат$' | head -1)" WM_STATE | grep -q Iconic; }
maximized() {
  xprop -id "$(xdotool search --onlyvisible --name '^Перевод координат$' | head -1)" _NET_WM_STATE |
    grep -q MAXIMIZED_HORZ
}
start_app --minimized
check "--minimized starts iconic" wait_for iconic
kill "$app"; wait "$app" 2>/dev/null
start_app --maximized
check "--maximized starts maximized" wait_for maximized
[ "$failures" -eq 0 ]
