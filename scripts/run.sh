#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -x build/bin/gkcoord ]; then
  exec build/bin/gkcoord "$@"
fi
exec build/bin/gkconv forward 51 38 43.9023 24 02 13.1360 21 6
