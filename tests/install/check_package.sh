#!/usr/bin/env bash
# Builds the Debian package of a build tree and has lintian check it: no
# error and no warning. Exit 77 (skipped) when lintian is not installed.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
command -v lintian >/dev/null || { echo "SKIP: lintian is not installed"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
# lintian says that running as root is not recommended; that is all it says then.
lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1
# The Python module, where the build has it: in Debian's place, and it imports
# from there, the package's own files unpacked.
if compgen -G "$build/python/gkcoord*.so" >/dev/null; then
  dpkg-deb -x "$deb" "$out/root"
  module=$(cd "$out/root" && ls usr/lib/python3/dist-packages/gkcoord*.so)
  PYTHONPATH="$out/root/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import gkcoord; assert gkcoord.sheet_name(55.7558, 37.6173, 100000) == "N-37-4"'
  echo "python: /$module imports"
fi
echo "lintian: $(basename "$deb") is clean"
