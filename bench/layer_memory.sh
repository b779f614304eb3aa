#!/usr/bin/env bash
# The memory a layer takes as input beside the same points as text: a GPX of
# POINTS waypoints (default 1 million, 66 MB) and its points as a table,
# forward to a table on /dev/null, -j 1. The peak is the memory charged to a
# cgroup of the run's own (pages of a memory file included, which the
# resident set leaves out); without a writable cgroup, the peak resident set.
# Median (range) over RUNS runs (default 3), the inputs taking turns.
# Usage: bench/layer_memory.sh [GKCONV] [POINTS]   (default build/bin/gkconv)
#   OLD_GKCONV=PATH  another build measured in the same turns
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
gkconv="${1:-$here/build/bin/gkconv}"
points="${2:-1000000}"
runs="${RUNS:-3}"
work=$(mktemp -d)
cgroup=""
for base in /sys/fs/cgroup/memory /sys/fs/cgroup; do
  if [ -w "$base" ] && mkdir "$base/gkconv-bench-$$" 2>/dev/null; then
    cgroup="$base/gkconv-bench-$$"
    break
  fi
done
trap 'rm -rf "$work"; [ -z "$cgroup" ] || rmdir "$cgroup" 2>/dev/null || true' EXIT
awk -v n="$points" 'BEGIN {
  srand(3)
  print "<?xml version=\"1.0\"?>"
  print "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
  for (i = 0; i < n; i++) {
    lat = 50 + 10 * rand(); lon = 36 + 6 * rand()
    printf "<wpt lat=\"%.7f\" lon=\"%.7f\"><name>P%d</name></wpt>\n", lat, lon, i > "/dev/stdout"
    printf "%.7f %.7f auto 6 P%d\n", lat, lon, i > "'"$work"'/points.txt"
  }
  print "</gpx>"
}' > "$work/points.gpx"

peak() {  # peak MiB of: GKCONV INPUT [OPTIONS]
  local program=$1 input=$2
  shift 2
  if [ -n "$cgroup" ]; then
    if [ -f "$cgroup/memory.max_usage_in_bytes" ]; then
      echo 0 > "$cgroup/memory.max_usage_in_bytes"
    fi
    sh -c 'echo $$ > "$1/cgroup.procs"; shift; exec "$@"' sh "$cgroup" \
      "$program" forward --datum wgs84 --batch "$input" "$@" --format table -j 1 > /dev/null 2>&1
    local bytes
    if [ -f "$cgroup/memory.max_usage_in_bytes" ]; then
      bytes=$(cat "$cgroup/memory.max_usage_in_bytes")
    else
      bytes=$(cat "$cgroup/memory.peak")
    fi
    echo $((bytes / 1048576))
  else
    /usr/bin/time -o "$work/rss" -f %M \
      "$program" forward --datum wgs84 --batch "$input" "$@" --format table -j 1 > /dev/null 2>&1
    echo $(($(tail -1 "$work/rss") / 1024))
  fi
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }

declare -A taken
builds=(new)
[ -n "${OLD_GKCONV:-}" ] && builds+=(old)
for _ in $(seq "$runs"); do
  for b in "${builds[@]}"; do
    program=$gkconv
    [ "$b" = old ] && program=$OLD_GKCONV
    taken[$b.text]+=" $(peak "$program" "$work/points.txt" --columns id=5)"
    taken[$b.gpx]+=" $(peak "$program" "$work/points.gpx")"
  done
done
echo "$points points, $runs runs; peak $([ -n "$cgroup" ] && echo "memory charged to the run's cgroup" || echo "resident set"), MiB, median (range)"
for b in "${builds[@]}"; do
  for input in text gpx; do
    # shellcheck disable=SC2086
    printf '  %-4s %-5s %6s (%s)\n' "$b" "$input" "$(median ${taken[$b.$input]})" \
      "$(range ${taken[$b.$input]})"
  done
done
