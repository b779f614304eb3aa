#!/usr/bin/env bash
# Configures and builds gkcoord in build/ (executables in build/bin/); the
# arguments go to CMake. With GK_PROGRESS=1 it shows one line of progress
# (the build's percentage and step) in place of the compiler's output, which
# is kept in build/build.log and shown whole if the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
if [ "${GK_PROGRESS:-0}" != 1 ]; then
  exec cmake --build build -j "$(nproc)"
fi
started=$SECONDS
set +e
cmake --build build -j "$(nproc)" 2>&1 | tee build/build.log | {
  # On a terminal one line rewritten in place; elsewhere a line at each tenth.
  last=-10
  while IFS= read -r line; do
    [[ $line =~ ^\[\ *([0-9]+)%\]\ ((Building|Linking).*)$ ]] || continue
    pct=${BASH_REMATCH[1]}
    if [ -t 1 ]; then
      printf '\rbuild: %3d%% %-60.60s' "$pct" "${BASH_REMATCH[2]}"
    elif [ "$pct" -ge $((last + 10)) ]; then
      echo "build: $pct%"
      last=$pct
    fi
  done
  [ -t 1 ] && printf '\r%-72s\r' ''
}
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "build: failed; the build's output:" >&2
  cat build/build.log >&2
  exit "$status"
fi
echo "build: done in $((SECONDS - started)) s (the compiler's output is in build/build.log)"
