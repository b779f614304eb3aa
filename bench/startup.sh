#!/usr/bin/env bash
# gkcoord's start-up beside a bare Qt 6 Widgets window with the same caption
# and size (bench/bare_window.cpp), both built with the same Qt: the time
# from exec to the map of the start window, and the resident memory once the
# window is drawn, over alternating runs on one virtual X screen (Xvfb, no
# window manager). Prints each as median (range) and their ratios; beside
# them the bare window with one line of text (bare_window --label).
# Usage: bench/startup.sh [RUNS]     (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
scripts/setup.sh
BUILD_TYPE=Release scripts/build.sh >/dev/null
# A Russian desktop user's session: the locale, and a runtime folder.
export LC_ALL=ru_RU.UTF-8 QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
# One run of each first: the files they load are then in the page cache.
build/bin/startup build/bin/gkcoord >/dev/null
build/bin/startup build/bin/bare_window >/dev/null
for _ in $(seq "$runs"); do
  build/bin/startup build/bin/gkcoord >> "$work/gkcoord"
  build/bin/startup build/bin/bare_window >> "$work/bare"
  build/bin/startup build/bin/bare_window --label >> "$work/label"
done
stat() {  # stat FILE COLUMN: median (range)
  LC_ALL=C cut -d' ' -f"$2" "$1" | sort -n |
    awk '{ a[NR] = $1 } END { printf "%s (%s-%s)", a[int((NR + 1) / 2)], a[1], a[NR] }'
}
median() { cut -d' ' -f"$2" "$1" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
printf '%-14s %24s %22s\n' "$runs runs" "exec to mapped, ms" "resident, KiB"
printf '%-14s %24s %22s\n' "gkcoord" "$(stat "$work/gkcoord" 1)" "$(stat "$work/gkcoord" 2)"
printf '%-14s %24s %22s\n' "bare window" "$(stat "$work/bare" 1)" "$(stat "$work/bare" 2)"
printf '%-14s %24s %22s\n' "  + one label" "$(stat "$work/label" 1)" "$(stat "$work/label" 2)"
LC_ALL=C awk -v a="$(median "$work/gkcoord" 1)" -v b="$(median "$work/bare" 1)" \
    -v c="$(median "$work/gkcoord" 2)" -v d="$(median "$work/bare" 2)" \
    'BEGIN { printf "gkcoord / bare: time %.2f (target <= 1.15), memory %.2f\n", a / b, c / d }'
LC_ALL=C awk -v c="$(median "$work/label" 2)" -v d="$(median "$work/bare" 2)" \
    -v g="$(median "$work/gkcoord" 2)" \
    'BEGIN { printf "bare window with one label / bare: memory %.2f; gkcoord / it: memory %.2f (target <= 1.2)\n", c / d, g / c }'
