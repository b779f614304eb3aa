#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite in
# the ordinary build, then again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), windows included, and the classic
# suite in a build without GeographicLib and PROJ (build-nogeo/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_SANITIZE=ON -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
echo "== without GeographicLib and PROJ (-DGK_WITH_GEODESY=OFF): the classic suite"
cmake -S . -B build-nogeo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGK_WITH_GEODESY=OFF -DGK_BUILD_BENCH=OFF >/dev/null
cmake --build build-nogeo -j "$(nproc)"
ctest --test-dir build-nogeo --output-on-failure -j "$(nproc)"
