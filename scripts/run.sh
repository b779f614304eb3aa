#!/usr/bin/env bash
# Installs what the program needs (scripts/setup.sh run), builds it, and
# starts gkcoord. The build leaves out the tests, the benchmarks and the
# Python module where what they need is not installed (scripts/test.sh
# installs it).
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it starts
# gkcoord on a virtual screen (Xvfb) and says so: the windows run, but
# nobody sees them.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/setup.sh run
echo "run: building gkcoord and gkconv in build/ on $(nproc) cores"
GK_PROGRESS=1 scripts/build.sh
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
