#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite in
# the ordinary build, then again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), windows included.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_SANITIZE=ON -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
