#!/usr/bin/env bash
# Installs what is needed (scripts/setup.sh test), builds, and runs every
# test: the whole suite in the ordinary build, then again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), windows
# included; gkconv and its tests (the batch on many threads among them) under
# ThreadSanitizer (build-tsan/), where any data race fails the run; and the
# classic suite in a build without GeographicLib, PROJ and GDAL
# (build-nogeo/). The Python module is tested in the first (a sanitized
# module would need Python built so). Every suite runs even when one before
# it failed; the last line sums them up, and the exit status is 1 if any
# test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/setup.sh test
scripts/build.sh -DGK_BUILD_TESTS=ON -DGK_BUILD_BENCH=ON -DGK_WITH_PYTHON=ON
summary=()
passed=0
failed=0
failures=$(mktemp)  # each failed test's own output, repeated at the end
trap 'rm -f "$failures"' EXIT
# suite NAME BUILD_DIR: the suite of a build; a test skipped or not run
# fails it, as the set-up above leaves no reason for one to be.
suite() {
  local log status counts
  log=$(mktemp)
  set +e
  ctest --test-dir "$2" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  if grep -qE '\(Skipped\)|\*\*\*Not Run|Not Run\)' "$log"; then
    echo "FAIL: a test was skipped or did not run in $2"
    status=1
  fi
  # A failed test's output follows its "***Failed" line (--output-on-failure)
  # up to the next test's line; its end is kept to be shown again at the
  # end, where a log's tail shows it.
  awk -v suite="$1" -v last=80 '
    function flush(  i, k) {
      for (i = 1; i <= n && k < 20; i++)  # its lines that say what failed, first
        if (block[i] ~ /FAIL|Failure|[Ee]rror|Abort|Sanitizer/) { print "  > " block[i]; k++ }
      for (i = (n > last ? n - last + 1 : 1); i <= n; i++) print block[i]
      keep = 0; n = 0
    }
    /^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#/ { if (keep) flush() }
    /^ *[0-9]+\/[0-9]+ Test +#.*\*\*\*/ { keep = 1; print "---- " suite ": " $0; next }
    /tests passed, [0-9]+ tests? failed/ { if (keep) flush() }
    keep { block[++n] = $0 }
    END { if (keep) flush() }
  ' "$log" >> "$failures"
  # ctest's own count: "100% tests passed, 0 tests failed out of 355"
  counts=$(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$log" | tail -n 1)
  rm -f "$log"
  local f=${counts% *} n=${counts#* }
  if [ -z "$counts" ]; then f=1; n=1; fi  # ctest did not get to count
  [ "$status" -eq 0 ] || [ "$f" -gt 0 ] || f=1
  passed=$((passed + n - f))
  failed=$((failed + f))
  summary+=("$1 $((n - f))/$n")
}
suite ordinary build
echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_SANITIZE=ON -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$(nproc)"
LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}" \
  suite asan build-asan
echo "== gkconv and its tests under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/support/tsan.supp ${TSAN_OPTIONS:-}" \
  suite tsan build-tsan
echo "== without GeographicLib, PROJ and GDAL (-DGK_WITH_GEODESY=OFF -DGK_WITH_GDAL=OFF): the classic suite"
cmake -S . -B build-nogeo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_WITH_GEODESY=OFF -DGK_WITH_GDAL=OFF \
  -DGK_WITH_PYTHON=OFF \
  -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-nogeo -j "$(nproc)"
suite no-geodesy build-nogeo
if [ -s "$failures" ]; then
  echo "== test.sh: the failed tests again (each one's lines that name a failure, then its last 80 lines)"
  cat "$failures"
fi
echo "== test.sh: ${summary[*]} (passed/tests); $passed passed, $failed failed; $((SECONDS - started)) s"
[ "$failed" -eq 0 ]
