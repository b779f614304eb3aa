#!/usr/bin/env bash
# gkconv side by side with PROJ's cs2cs on the same points, in one run:
# throughput of the batch, forward and inverse, single-threaded and with -j N,
# each output checked byte for byte against the single-threaded one; peak
# memory for 10 million points; and the in-memory benchmarks against PROJ's
# C API. Installs what it needs, like the README's commands.
# Usage: bench/compare.sh [POINTS]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
points="${1:-1000000}"
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
need=()
for p in proj-bin libproj-dev libbenchmark-dev time pkg-config; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ "${#need[@]}" -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
scripts/setup.sh
BUILD_TYPE=Release scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gkconv=build/bin/gkconv
cores=$(nproc)
build/bin/make_points "$points" "$work/forward.txt" "$work/forward.dd"
"$gkconv" forward -j "$cores" --batch "$work/forward.txt" |
  awk '{ printf "%s %s%s\n", $7, $8, $9 }' > "$work/inverse.txt"   # X, zone digits and Y
awk '{ printf "%s %s\n", $1, substr($2, 1) }' "$work/inverse.txt" > "$work/inverse.xy"

# Seconds of the best of three runs of a command (stdout to $out).
best() {
  local out=$1; shift
  local t best=""
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f %e "$@" > "$out"; } 2>&1 | tail -1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  echo "$best"
}
rate() { awk -v n="$points" -v s="$1" 'BEGIN { printf "%.2f", n / s / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

echo "points: $points (zone 4, latitudes 40 to 70), cores: $cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo
printf '%-34s %9s %12s %10s\n' "run" "seconds" "Mpoints/s" "vs cs2cs"
for dir in forward inverse; do
  if [ "$dir" = forward ]; then
    cs=$(best "$work/cs.out" cs2cs -f %.3f EPSG:4284 EPSG:28404 "$work/forward.dd")
  else
    cs=$(best "$work/cs.out" cs2cs -f %.10f EPSG:28404 EPSG:4284 "$work/inverse.xy")
  fi
  printf '%-34s %9s %12s %10s\n' "cs2cs $dir" "$cs" "$(rate "$cs")" "1.00"
  one=$(best "$work/j1.out" "$gkconv" "$dir" -j 1 --batch "$work/$dir.txt")
  printf '%-34s %9s %12s %10s\n' "gkconv $dir -j 1" "$one" "$(rate "$one")" "$(ratio "$one" "$cs")"
done

# Threads: ten times the points, so that start-up does not hide the scaling;
# every output byte for byte the -j 1 one, and the peak memory of each run.
big=$((points * 10))
echo
echo "threads, $big points (output compared with -j 1; peak resident memory):"
for dir in forward inverse; do
  for _ in $(seq 10); do cat "$work/$dir.txt"; done > "$work/big.txt"
  one=""
  for j in 1 2 4 8 "$cores"; do
    [ "$j" -gt "$cores" ] && continue
    stats=$( { /usr/bin/time -f "%e %M" "$gkconv" "$dir" -j "$j" --batch "$work/big.txt" > "$work/jn.out"; } 2>&1 | tail -1 )
    t=${stats% *}; kb=${stats#* }
    if [ -z "$one" ]; then one=$t; mv "$work/jn.out" "$work/j1.out";
    else cmp -s "$work/j1.out" "$work/jn.out" || { echo "FAIL: -j $j output differs from -j 1"; exit 1; }; fi
    printf '  %-8s -j %-3s %7s s  %6s Mpoints/s  speed-up %5s = %s of N  %3s MiB\n' "$dir" "$j" "$t" \
      "$(awk -v n="$big" -v s="$t" 'BEGIN{printf "%.2f", n/s/1e6}')" "$(ratio "$t" "$one")" \
      "$(awk -v a="$one" -v b="$t" -v j="$j" 'BEGIN{printf "%.2f", a/b/j}')" "$((kb / 1024))"
  done
done
rm -f "$work/big.txt" "$work/j1.out" "$work/jn.out"

echo
echo "in memory (Google Benchmark, same points, PROJ's C API beside):"
build/bin/bench_core --benchmark_min_time=0.3 \
  --benchmark_filter='Numeric|Conversion|Proj' 2>/dev/null | grep -E '^BM_' | tee "$work/bench.txt"
ns() { awk -v n="$1" '$1 == n { print $2 }' "$work/bench.txt"; }
echo
echo "  forward numeric / PROJ forward:  $(ratio "$(ns BM_Proj/0)" "$(ns BM_ForwardNumeric)")  (target <= 2)"
echo "  inverse numeric / PROJ inverse:  $(ratio "$(ns BM_Proj/1)" "$(ns BM_InverseNumeric)")  (target <= 2)"
echo "  ForwardConversion / PROJ:        $(ratio "$(ns BM_Proj/0)" "$(ns BM_ForwardConversion)")  (target <= 6)"
echo "  InverseConversion / PROJ:        $(ratio "$(ns BM_Proj/1)" "$(ns BM_InverseConversion)")  (target <= 6)"
