#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz/) and runs each of them, all at
# once, for RUNS executions or MAX_TIME seconds, whichever comes first,
# starting from the committed corpus. New inputs go to fuzz-work/<target>/;
# a crash is kept as fuzz-work/<target>-crash-*; the counts are printed at
# the end with the rate; the exit status is 0 when nothing was found, 1
# otherwise. A finding belongs in fuzz/corpus/<target>/ once it is fixed.
# Usage: fuzz/run.sh [TARGET...]      (default: every fuzz/fuzz_*.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${RUNS:-10000000}"
max_time="${MAX_TIME:-900}"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/fuzz_*.cpp; do t=${f#fuzz/fuzz_}; targets+=("${t%.cpp}"); done
fi
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
for p in clang-14 libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$p"
  fi
done
scripts/setup.sh
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DGK_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null
mkdir -p fuzz-work
for t in "${targets[@]}"; do
  mkdir -p "fuzz-work/$t"
  extra=()
  # The batch target starts threads and files: slow, so it gets workers.
  [ "$t" = batch ] && extra=(-fork=$(( $(nproc) > 4 ? $(nproc) / 2 : 2 )))
  build-fuzz/bin/fuzz_"$t" -runs="$runs" -max_total_time="$max_time" -max_len=4096 \
    -artifact_prefix="fuzz-work/$t-" -print_final_stats=1 "${extra[@]}" \
    "fuzz-work/$t" "fuzz/corpus/$t" > "fuzz-work/$t.log" 2>&1 &
done
wait || true
found=0
for t in "${targets[@]}"; do
  log="fuzz-work/$t.log"
  # The final stats, or in fork mode the last status line "#N ... exec/s: R".
  execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1 || true)
  rate=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1 || true)
  if [ -z "$execs" ]; then
    execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
    rate=$(grep -oE 'exec/s:? [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || true)
  fi
  findings=$(find fuzz-work -maxdepth 1 \( -name "$t-crash-*" -o -name "$t-leak-*" -o -name "$t-timeout-*" -o -name "$t-oom-*" \) | wc -l)
  echo "$t: ${execs:-0} executions, ${rate:-0} per second, $findings findings"
  [ "$findings" -eq 0 ] || found=1
done
exit "$found"
