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
echo "lintian: $(basename "$deb") is clean"
