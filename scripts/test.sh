#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite in
# the ordinary build, then again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), windows included; gkconv and its
# tests (the batch on many threads among them) under ThreadSanitizer
# (build-tsan/), where any data race fails the run; and the classic suite in
# a build without GeographicLib, PROJ and GDAL (build-nogeo/). The Python
# module is tested in the first (a sanitized module would need Python built so).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# suite BUILD_DIR: the suite of a build; a test skipped or not run fails it,
# as the set-up above leaves no reason for one to be.
suite() {
  local log
  log=$(mktemp)
  set +e
  ctest --test-dir "$1" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  set -e
  if grep -qE '\(Skipped\)|\*\*\*Not Run|Not Run\)' "$log"; then
    echo "FAIL: a test was skipped or did not run in $1"
    status=1
  fi
  rm -f "$log"
  return "$status"
}
suite build
echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_SANITIZE=ON -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$(nproc)"
LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}" \
  suite build-asan
echo "== gkconv and its tests under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/support/tsan.supp ${TSAN_OPTIONS:-}" \
  suite build-tsan
echo "== without GeographicLib, PROJ and GDAL (-DGK_WITH_GEODESY=OFF -DGK_WITH_GDAL=OFF): the classic suite"
cmake -S . -B build-nogeo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_WITH_GEODESY=OFF -DGK_WITH_GDAL=OFF \
  -DGK_WITH_PYTHON=OFF \
  -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-nogeo -j "$(nproc)"
suite build-nogeo
