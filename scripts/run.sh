#!/usr/bin/env bash
# Installs what the program needs (scripts/setup.sh run), builds it, and
# starts gkcoord. The build leaves out the tests, the benchmarks and the
# Python module unless build/ was set up with them (scripts/test.sh does).
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it starts
# gkcoord on a virtual screen (Xvfb) and says so: the windows run, but
# nobody sees them.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/setup.sh run
extra=()
if ! grep -qs '^GK_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt; then
  extra=(-DGK_BUILD_TESTS=OFF -DGK_BUILD_BENCH=OFF -DGK_WITH_PYTHON=OFF)
fi
echo "run: building gkcoord and gkconv in build/ on $(nproc) cores"
GK_PROGRESS=1 scripts/build.sh "${extra[@]}"
echo "run: ready $((SECONDS - started)) s after the start"
if [ ! -x build/bin/gkcoord ]; then  # built without the windows
  exec build/bin/gkconv forward 51 38 43.9023 24 02 13.1360 21 6
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display here (DISPLAY and WAYLAND_DISPLAY are unset): starting gkcoord on a" \
       "virtual screen (Xvfb); stop it with Ctrl+C"
  exec xvfb-run -a build/bin/gkcoord "$@"
fi
echo "run: starting build/bin/gkcoord"
exec build/bin/gkcoord "$@"
