#!/usr/bin/env bash
# What a newcomer's machine goes through, measured: a minimal Debian 12
# (mmdebstrap, as root; it downloads what it installs, so this takes minutes
# and is not part of the test suite) gets the committed tree (git archive
# HEAD) in /src, then runs scripts/run.sh there until gkcoord is up on its
# virtual screen (stopped after 20 s of running), and with TEST=1 then
# scripts/test.sh too. Prints the time of each and how much the system grew
# (/usr, and apt's downloaded packages in /var/cache/apt).
# Usage: scripts/fresh_root.sh            (TEST=1 scripts/fresh_root.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "fresh_root: run as root (mmdebstrap and chroot)" >&2; exit 1; }
if ! command -v mmdebstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap \
    > /tmp/mmdebstrap-install.log 2>&1 || { cat /tmp/mmdebstrap-install.log >&2; exit 1; }
  rm -f /tmp/mmdebstrap-install.log
fi
root=$(mktemp -d /var/tmp/gkcoord-root.XXXXXX)
tree=$(mktemp /var/tmp/gkcoord-tree.XXXXXX.tar)
trap 'rm -rf "$root" "$tree"' EXIT
git archive --format=tar -o "$tree" HEAD
# The steps run inside mmdebstrap's customize hook, which has /proc, /sys
# and /dev mounted in the new root; in a mount namespace of their own where
# the root is a mount point, as a machine's is (the tests' own namespaces
# need one), and without the hook's LANGUAGE.
cat > "$root.steps" <<'STEPS'
set -u
cd /src
size() { echo "$(du -sxm /usr | cut -f1) MB in /usr, $(du -sxm /var/cache/apt | cut -f1) MB in /var/cache/apt"; }
echo "fresh_root: a minimal Debian 12: $(size)"
start=$(date +%s)
timeout --signal=INT 1200 bash -c 'bash scripts/run.sh 2>&1 | tee /tmp/run.log | while IFS= read -r line; do
  echo "  | $line"
  case $line in "run: no display here"*)
    sleep 20
    for p in /proc/[0-9]*; do
      [ "$(cat $p/comm 2>/dev/null)" = gkcoord ] && echo "fresh_root: gkcoord is running" && kill -INT ${p#/proc/}
    done ;;
  esac
done'
up=$(grep -o 'run: ready [0-9]* s' /tmp/run.log | grep -o '[0-9]*')
echo "fresh_root: run.sh had gkcoord built in ${up:-?} s and running on Xvfb; $(size)"
if [ "${TEST:-0}" = 1 ]; then
  t=$(date +%s)
  bash scripts/test.sh > /tmp/test.log 2>&1
  status=$?
  tail -n 1 /tmp/test.log
  if [ "$status" -ne 0 ]; then
    echo "fresh_root: what failed:"
    grep -E '^(FAIL|    *[0-9]+ - |== )' /tmp/test.log | sed 's/^/  | /'
    cp /tmp/test.log /src/test.log
  fi
  echo "fresh_root: test.sh exit $status in $(( $(date +%s) - t )) s; $(size)"
fi
STEPS
mmdebstrap --quiet --variant=apt --include=ca-certificates \
  --customize-hook="mkdir \"\$1/src\" && tar -x -C \"\$1/src\" -f $tree" \
  --customize-hook="copy-in $root.steps /tmp" \
  --customize-hook="unshare -m sh -c 'mount --rbind \"\$0\" \"\$0\" && exec chroot \"\$0\" env -u LANGUAGE TEST=${TEST:-0} bash /tmp/$(basename "$root.steps")' \"\$1\"" \
  bookworm "$root" 2>&1 | grep -v '^I: ' || true
rm -f "$root.steps"
# test.sh's whole output, for a run that failed
[ ! -e "$root/src/test.log" ] || cp "$root/src/test.log" /var/tmp/gkcoord-fresh-test.log
