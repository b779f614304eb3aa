#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 (mmdebstrap, as
# root; it downloads some 100 MB and takes minutes, so it is not part of the
# test suite) and runs gkconv and gkcoord (offscreen) there.
# Usage: dist/try_in_chroot.sh [PACKAGE.deb]   (default: the package of build/)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "try_in_chroot: run as root (mmdebstrap and chroot)" >&2; exit 1; }
deb=${1:-}
if [ -z "$deb" ]; then
  # cpack talks on standard error as it works: shown only if it fails.
  (cd build && cpack -G DEB > cpack.log 2>&1) || { cat build/cpack.log >&2; exit 1; }
  deb=$(ls build/gkcoord_*.deb | head -1)
fi
deb=$(realpath "$deb")
if ! command -v mmdebstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap \
    > /tmp/mmdebstrap-install.log 2>&1 || { cat /tmp/mmdebstrap-install.log >&2; exit 1; }
  rm -f /tmp/mmdebstrap-install.log
fi
root=$(mktemp -d)
trap 'rm -rf "$root" "$root.log"' EXIT
echo "try_in_chroot: Debian 12 with $(basename "$deb") and what it depends on, in $root"
mmdebstrap --quiet --variant=apt \
  --customize-hook="copy-in $deb /tmp" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends /tmp/$(basename "$deb")" \
  bookworm "$root" > "$root.log" 2>&1 || { cat "$root.log" >&2; exit 1; }
rm -f "$root.log"
echo "try_in_chroot: gkconv"
chroot "$root" gkconv forward 51 38 43.9023 24 02 13.1360 21 6
chroot "$root" gkconv inverse --datum wgs84 5728408.580 4710323.556
echo "try_in_chroot: gkcoord, offscreen, for 3 seconds"
status=0
# The offscreen platform says what it cannot do (raise a window): its
# messages are shown only if gkcoord does not run until stopped.
chroot "$root" env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 timeout 3 gkcoord \
  2> "$root.log" || status=$?
[ "$status" -eq 124 ] || { cat "$root.log" >&2; echo "try_in_chroot: gkcoord ended with $status" >&2; exit 1; }
echo "try_in_chroot: gkcoord ran until stopped"
