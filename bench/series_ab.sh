#!/usr/bin/env bash
# The batch's x87 series of this tree against another revision's, in one
# process taking turns (bench/series_ab.cpp): a change to the series measured
# without the noise of separate runs on a shared machine, and its results
# compared bit for bit. Both cores are compiled here with the project's
# floating-point flags at -O3.
# Usage: bench/series_ab.sh [REV] [ROUNDS]   (default HEAD~1, 3000)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rev="${1:-HEAD~1}"
rounds="${2:-3000}"
work=$(mktemp -d)
trap 'git -C "$here" worktree remove --force "$work/old" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
git -C "$here" worktree add -q --detach "$work/old" "$rev"
flags=(-std=c++20 -O3 -DNDEBUG -frounding-math -ftrapping-math -ffp-contract=off -mno-fma
       -fno-fast-math)
mkdir -p "$work/new.o" "$work/old.o"
for f in fpu numtext conversion lines cp1251; do
  g++ "${flags[@]}" -I"$here/core" -c "$here/core/$f.cpp" -o "$work/new.o/$f.o" &
  g++ "${flags[@]}" -Dgk=gk_old -I"$work/old/core" -c "$work/old/core/$f.cpp" \
    -o "$work/old.o/$f.o" &
done
wait
g++ "${flags[@]}" -I"$here/core" "$here/bench/series_ab.cpp" "$work"/new.o/*.o \
  "$work"/old.o/*.o -o "$work/series_ab"
echo "series of 1,024 points, $rounds rounds each, new = this tree, old = $rev"
taskset -c "$(( $(nproc) - 1 ))" "$work/series_ab" "$rounds"
