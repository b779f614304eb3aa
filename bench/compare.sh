#!/usr/bin/env bash
# gkconv side by side with PROJ's cs2cs on the same points, in one run:
# throughput of the batch, forward and inverse, single-threaded and with -j N,
# each output checked byte for byte against the single-threaded one; peak
# memory for 10 million points; and the in-memory benchmarks against PROJ's
# C API. Installs what it needs, like the README's commands.
# Usage: bench/compare.sh [POINTS]     (default 1000000)
#   OLD_GKCONV=PATH  another gkconv build timed in the same turns, with its
#                    ratio beside this one's (a change measured in one noise)
#   THREADS=0        without the threads on ten times the points and the
#                    in-memory benchmarks
#   RUNS=N           each command N times rather than 5 (a median of more runs
#                    moves less with a busy spell of a shared machine)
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

# The same points as a spreadsheet writes them: semicolons, an ID first.
awk '{ printf "P%d;%s;%s;%s;%s;%s;%s;%s;%s\n", NR, $1, $2, $3, $4, $5, $6, $7, $8 }' \
  "$work/forward.txt" > "$work/forward.csv"
awk '{ printf "P%d;%s;%s\n", NR, $1, $2 }' "$work/inverse.txt" > "$work/inverse.csv"

runs="${RUNS:-5}"
rate() { awk -v n="$points" -v s="$1" 'BEGIN { printf "%.2f", n / s / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }
# median / range of the seconds in "$@"
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { printf "%s-%s", a[1], a[NR] }'; }
seconds() {  # the wall-clock seconds of a command writing to a file, to the millisecond
  local TIMEFORMAT=%3R
  { time "$@" > "$work/out" 2> /dev/null; } 2>&1
}
# The fastest run: on a shared machine a busy spell only adds time, so the
# ratio of the fastest runs ("fastest") moves least from run to run.
fastest() { printf '%s\n' "$@" | sort -n | head -1; }

echo "points: $points (zone 4, latitudes 40 to 70), cores: $cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "each command $runs times, the commands of a direction taking turns, each writing to a file"
echo "in $work ($(df -T "$work" | awk 'NR == 2 { print $2 }')), as a user's run does; seconds as median (range)"
echo
printf '%-42s %18s %10s %14s %8s\n' "run" "seconds" "Mpoints/s" "cs2cs / this" "fastest"
for dir in forward inverse; do
  if [ "$dir" = forward ]; then
    cs=(cs2cs -f %.3f EPSG:4284 EPSG:28404 "$work/forward.dd")
    table=(--columns latd=2,latm=3,lats=4,lond=5,lonm=6,lons=7,cm=8,zone=9)
  else
    cs=(cs2cs -f %.10f EPSG:28404 EPSG:4284 "$work/inverse.xy")
    table=(--columns x=2,y=3)
  fi
  names=("cs2cs $dir" "gkconv $dir -j 1" "gkconv $dir -j 1 -t ';' --format table"
         "OLD_GKCONV $dir -j 1")
  declare -a t0=() t1=() t2=() t3=()
  for _ in $(seq "$runs"); do
    t0+=("$(seconds "${cs[@]}")")
    t1+=("$(seconds "$gkconv" "$dir" -j 1 --batch "$work/$dir.txt")")
    t2+=("$(seconds "$gkconv" "$dir" -j 1 -t ';' "${table[@]}" --format table \
              --batch "$work/$dir.csv")")
    if [ -n "${OLD_GKCONV:-}" ]; then
      t3+=("$(seconds "$OLD_GKCONV" "$dir" -j 1 --batch "$work/$dir.txt")")
    fi
  done
  m0=$(median "${t0[@]}"); m1=$(median "${t1[@]}"); m2=$(median "${t2[@]}")
  f0=$(fastest "${t0[@]}"); f1=$(fastest "${t1[@]}"); f2=$(fastest "${t2[@]}")
  printf '%-42s %8s (%s) %10s %14s %8s\n' "${names[0]}" "$m0" "$(range "${t0[@]}")" "$(rate "$m0")" \
    "1.00" "1.00"
  printf '%-42s %8s (%s) %10s %14s %8s\n' "${names[1]}" "$m1" "$(range "${t1[@]}")" "$(rate "$m1")" \
    "$(ratio "$m1" "$m0")" "$(ratio "$f1" "$f0")"
  printf '%-42s %8s (%s) %10s %14s %8s\n' "${names[2]}" "$m2" "$(range "${t2[@]}")" "$(rate "$m2")" \
    "$(ratio "$m2" "$m0")" "$(ratio "$f2" "$f0")"
  echo "  table / legacy: $(ratio "$m1" "$m2") (target <= 1.2)"
  if [ -n "${OLD_GKCONV:-}" ]; then
    m3=$(median "${t3[@]}")
    printf '%-42s %8s (%s) %10s %14s %8s\n' "${names[3]}" "$m3" "$(range "${t3[@]}")" "$(rate "$m3")" \
      "$(ratio "$m3" "$m0")" "$(ratio "$(fastest "${t3[@]}")" "$f0")"
    echo "  this / OLD_GKCONV: $(ratio "$m3" "$m1")"
  fi
done
[ "${THREADS:-1}" = 0 ] && exit 0

# Threads: ten times the points, so that start-up does not hide the scaling;
# every output byte for byte the -j 1 one, and the peak memory of each run.
# Beside each -j N, the same points split among N separate -j 1 processes
# run at once: what the machine gives N independent single-threaded jobs.
# Each -j N and its "apart" run take turns, $runs times over; the fractions
# of N come from the medians.
big=$((points * 10))
echo
echo "threads, $big points, each $runs times (output compared with -j 1; the highest"
echo "  peak resident memory; 'apart': the points in N parts, N separate -j 1 processes at once):"
# median and range of the words of one string
smedian() { local v; read -r -a v <<< "$1"; median "${v[@]}"; }
srange() { local v; read -r -a v <<< "$1"; range "${v[@]}"; }
frac() { awk -v a="$1" -v b="$2" -v j="$3" 'BEGIN{printf "%.2f", a/b/j}'; }
js=()
for j in 1 2 4 8 "$cores"; do [ "$j" -le "$cores" ] && js+=("$j"); done
for dir in forward inverse; do
  for _ in $(seq 10); do cat "$work/$dir.txt"; done > "$work/big.txt"
  for j in "${js[@]}"; do
    if [ "$j" -gt 1 ]; then split -n "l/$j" -d -a 3 "$work/big.txt" "$work/part$j."; fi
  done
  declare -A times=() aparts=() peak=()
  for _ in $(seq "$runs"); do
    for j in "${js[@]}"; do
      stats=$( { /usr/bin/time -f "%e %M" "$gkconv" "$dir" -j "$j" --batch "$work/big.txt" > "$work/jn.out"; } 2>&1 | tail -1 )
      times[$j]+=" ${stats% *}"
      [ "${stats#* }" -gt "${peak[$j]:-0}" ] && peak[$j]=${stats#* }
      if [ ! -e "$work/j1.out" ]; then mv "$work/jn.out" "$work/j1.out";
      else cmp -s "$work/j1.out" "$work/jn.out" || { echo "FAIL: -j $j output differs from -j 1"; exit 1; }; fi
      [ "$j" -eq 1 ] && continue
      start=$(date +%s.%N)
      for part in "$work/part$j".*; do "$gkconv" "$dir" -j 1 --batch "$part" > "$part.out" & done
      wait
      aparts[$j]+=" $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.2f", b - a}')"
    done
  done
  one=$(smedian "${times[1]}")
  for j in "${js[@]}"; do
    t=$(smedian "${times[$j]}"); tr=$(srange "${times[$j]}")
    if [ "$j" -eq 1 ]; then a=$t; ar=$tr; else
      a=$(smedian "${aparts[$j]}"); ar=$(srange "${aparts[$j]}"); fi
    printf '  %-8s -j %-3s %5s s (%s) %6s Mpoints/s  %s of N  %3s MiB   apart %5s s (%s) = %s of N\n' \
      "$dir" "$j" "$t" "$tr" "$(awk -v n="$big" -v s="$t" 'BEGIN{printf "%.2f", n/s/1e6}')" \
      "$(frac "$one" "$t" "$j")" "$((peak[$j] / 1024))" "$a" "$ar" "$(frac "$one" "$a" "$j")"
  done
  unset times aparts peak
  rm -f "$work"/part* "$work/j1.out"
done
rm -f "$work/big.txt" "$work/jn.out"

echo
echo "in memory (Google Benchmark, same points, PROJ's C API beside; $runs repetitions"
echo "  interleaved, ns per point as median (range)):"
build/bin/bench_core --benchmark_min_time=0.3 --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_filter='Numeric|Conversion|Proj' \
  2>/dev/null | grep -E '^BM_[A-Za-z/0-9]+ ' > "$work/bench.txt"
times_of() { awk -v n="$1" '$1 == n { printf "%s ", $2 }' "$work/bench.txt"; }
ns() { smedian "$(times_of "$1")"; }
for name in BM_ForwardNumeric BM_InverseNumeric BM_ForwardConversion BM_InverseConversion \
            BM_Proj/0 BM_Proj/1; do
  printf '  %-22s %6s ns (%s)\n' "$name" "$(ns "$name")" "$(srange "$(times_of "$name")")"
done
echo "  (BM_Proj/0 is PROJ forward, BM_Proj/1 PROJ inverse)"
echo
echo "  forward numeric / PROJ forward:  $(ratio "$(ns BM_Proj/0)" "$(ns BM_ForwardNumeric)")  (target <= 2)"
echo "  inverse numeric / PROJ inverse:  $(ratio "$(ns BM_Proj/1)" "$(ns BM_InverseNumeric)")  (target <= 2)"
echo "  ForwardConversion / PROJ:        $(ratio "$(ns BM_Proj/0)" "$(ns BM_ForwardConversion)")  (target <= 6)"
echo "  InverseConversion / PROJ:        $(ratio "$(ns BM_Proj/1)" "$(ns BM_InverseConversion)")  (target <= 6)"
