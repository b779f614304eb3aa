#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program. Without a display
# (neither DISPLAY nor WAYLAND_DISPLAY set) it starts gkcoord on a virtual
# screen (Xvfb) and says so: the windows run, but nobody sees them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
if [ ! -x build/bin/gkcoord ]; then  # built without the windows
  exec build/bin/gkconv forward 51 38 43.9023 24 02 13.1360 21 6
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display here (DISPLAY and WAYLAND_DISPLAY are unset): starting gkcoord on a" \
       "virtual screen (Xvfb); stop it with Ctrl+C"
  exec xvfb-run -a build/bin/gkcoord "$@"
fi
exec build/bin/gkcoord "$@"
