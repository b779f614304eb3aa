#!/usr/bin/env bash
# scripts/setup.sh for every kind of user, with stand-ins for id, dpkg-query,
# sudo and apt-get (nothing is installed): root and a user whom sudo lets
# install; a user whom it does not (no sudo, not in the sudoers, a wrong
# password, a password but no terminal) gets the reason, the missing
# packages and the command for root, and exit 1. The terminal cases run
# under script(1), which gives setup a terminal of its own.
# Usage: setup_users.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin
mkdir "$bin"
for tool in bash grep sed tail tee mktemp cat rm env sleep; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat > "$bin/id" <<'STUB'
#!/bin/bash
case $1 in -u) echo "${STUB_UID:-1000}" ;; -un) echo alice ;; esac
STUB
cat > "$bin/dpkg-query" <<'STUB'
#!/bin/bash
[ "$3" = cmake ] && echo "install ok installed"  # one package is there
exit 0
STUB
cat > "$bin/locale" <<'STUB'
#!/bin/bash
echo ru_RU.utf8
STUB
cat > "$bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >> "$STUB_LOG"
STUB
# sudo as configured for alice: STUB_SUDO is nopass, password (asks, and the
# password is right), notsudoers or wrongpass.
cat > "$bin/sudo" <<'STUB'
#!/bin/bash
if [ "$1" = -n ]; then
  [ "$STUB_SUDO" = nopass ] && exit 0
  echo "sudo: a password is required" >&2; exit 1
fi
if [ "$1" = -v ]; then
  case $STUB_SUDO in
    nopass|password) exit 0 ;;
    notsudoers) echo "alice is not in the sudoers file." >&2; exit 1 ;;
    wrongpass) echo "Sorry, try again." >&2; echo "Sorry, try again." >&2
               echo "sudo: 3 incorrect password attempts" >&2; exit 1 ;;
  esac
fi
[ "$STUB_SUDO" = notsudoers ] || [ "$STUB_SUDO" = wrongpass ] && exit 1
echo "sudo $*" >> "$STUB_LOG"
"$@"
STUB
chmod +x "$bin"/*
fails=0
# case NAME TERMINAL(yes|no) STUB_UID STUB_SUDO(none: no sudo) EXPECTED_STATUS TEXT...:
# each TEXT must be in what setup printed.
case_() {
  local name=$1 tty=$2 uid=$3 sudo=$4 want=$5; shift 5
  local out=$work/$name.out log=$work/$name.log status=0
  : > "$log"
  local dir=$work/$name.bin
  cp -a "$bin" "$dir"
  [ "$sudo" = none ] && rm "$dir/sudo"
  local cmd=(env -i PATH="$dir" STUB_UID="$uid" STUB_SUDO="$sudo" STUB_LOG="$log"
             TMPDIR="$work" bash "$src/scripts/setup.sh" run)
  if [ "$tty" = yes ]; then
    script -qec "$(printf '%q ' "${cmd[@]}")" /dev/null > "$out" 2>&1 < /dev/null || status=$?
  else
    setsid -w "${cmd[@]}" > "$out" 2>&1 < /dev/null || status=$?
  fi
  local bad=""
  [ "$status" -eq "$want" ] || bad="exit $status, not $want"
  for text in "$@"; do
    grep -qF -- "$text" "$out" "$log" || bad="$bad; no '$text'"
  done
  if [ "$want" -ne 0 ] && grep -q "apt-get install" "$log"; then bad="$bad; apt-get ran"; fi
  if [ -n "$bad" ]; then
    echo "FAIL $name: $bad"; sed 's/^/  | /' "$out" "$log"; fails=$((fails + 1))
  fi
  rm -rf "$dir"
}
root_cmd="apt-get update && apt-get install -y --no-install-recommends g++ make"
case_ root          no  0    none       0 "apt-get install -y --no-install-recommends g++ make" "setup: done"
case_ sudo-nopass   no  1000 nopass     0 "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends g++"
case_ sudo-password yes 1000 password   0 "sudo asks for alice's password" "sudo env DEBIAN_FRONTEND=noninteractive apt-get install"
case_ no-sudo       no  1000 none       1 "sudo is not installed" "$root_cmd"
case_ not-sudoers   yes 1000 notsudoers 1 "sudo refused (alice is not in the sudoers file.)" "$root_cmd"
case_ wrong-pass    yes 1000 wrongpass  1 "Sorry, try again." "sudo refused (3 incorrect password attempts)" "$root_cmd"
case_ no-terminal   no  1000 password   1 "there is no terminal to type it at" "a password is required" "$root_cmd"
case_ no-terminal-2 no  1000 notsudoers 1 "there is no terminal to type it at" "$root_cmd"
[ "$fails" -eq 0 ] || exit 1
echo "setup OK for every kind of user"
