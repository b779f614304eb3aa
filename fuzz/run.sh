#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (build-fuzz/) and runs each of them, all at
# once, for RUNS executions or MAX_TIME seconds, whichever comes first,
# starting from the committed corpus. New inputs go to fuzz-work/<target>/;
# a crash is kept as fuzz-work/<target>-crash-*; the counts are printed at
# the end. A finding belongs in fuzz/corpus/<target>/ once it is fixed.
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
for t in "${targets[@]}"; do
  execs=$(grep -E 'stat::number_of_executed_units|^#[0-9]+' "fuzz-work/$t.log" | tail -1 |
          sed -E 's/stat::number_of_executed_units: *//; s/^#([0-9]+).*/\1/')
  crashes=$(ls fuzz-work/"$t"-crash-* fuzz-work/"$t"-leak-* fuzz-work/"$t"-timeout-* 2>/dev/null | wc -l)
  echo "$t: $execs executions, $crashes findings"
done
