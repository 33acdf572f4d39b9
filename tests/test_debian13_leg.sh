#!/usr/bin/env bash
# The Debian 13 leg cannot reach this machine, whatever happens to it:
#   - SIGKILLed during its suite, it leaves no mount under its build folder, and deleting
#     that folder leaves a file in this machine's /tmp where it was;
#   - on a machine whose / is a shared mount (systemd's default), it ends with its
#     suite's own status and its summary line, and a mount made under /tmp meanwhile stays.
#
#   test_debian13_leg.sh [LEG]   LEG: the leg's script (this tree's scripts/test-debian13)
#
# All of it happens in namespaces of this test's own, where tmpfs stand in for this
# machine's /tmp and /dev/shm. The leg's root is a stand-in that borrows this machine's
# /usr (read-only), and its suite a short one (RAVO_DEBIAN13_SUITE): what is tried is
# the leg's own mounting, namespaces and ending. Status 77: nothing to try here.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd -P)
leg=$(realpath "${1:-$here/scripts/test-debian13}")

if [ -z "${RAVO_LEG_TEST_INSIDE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "skipped: the leg's namespaces and mounts need root"; exit 77; }
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  # On Debian 13 the leg makes no root: it runs the suite as it is.
  [ "$codename" != trixie ] || { echo "skipped: on Debian 13 the leg enters no root"; exit 77; }
  exec env RAVO_LEG_TEST_INSIDE=1 unshare --mount --propagation private --pid --fork \
    --kill-child --mount-proc bash "$0" "$@"
fi

leg_text=$(cat "$leg") || exit 1  # read before a tmpfs covers /tmp, where it may be
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# Polls a command for at most $1 seconds.
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# This machine's /tmp and /dev/shm, as the leg would find them, each with a file of its own.
mount -t tmpfs -o mode=1777 tmpfs /tmp && mount -t tmpfs -o mode=1777 tmpfs /dev/shm || exit 1
echo kept >/tmp/planted && echo kept >/dev/shm/planted

tree=/tmp/leg-test/tree
folder=$tree/build-debian13
root=$folder/root
# A clone with the leg, and a root that the leg takes as made: the few programs the
# stand-in suites run, with their libraries, copied from this machine.
make_clone() {
  mkdir -p "$tree/scripts" "$root"/{usr/bin,usr/lib,usr/lib64,usr/sbin,etc,build,tmp,proc,sys,dev,ravo} || return
  printf '%s\n' "$leg_text" >"$tree/scripts/test-debian13" &&
    cp "$here/scripts/debian13-root.sh" "$here/scripts/install-deps" "$tree/scripts/" || return
  local link file
  for link in bin lib lib64 sbin; do ln -s "usr/$link" "$root/$link"; done
  for file in /usr/bin/bash /usr/bin/touch /usr/bin/sleep \
              $(ldd /usr/bin/bash /usr/bin/touch /usr/bin/sleep | awk '$2 == "=>" { print $3 } $1 ~ /^\/.*[^:]$/ { print $1 }'); do
    cp --parents "$(realpath "$file")" "$root" || return
    [ -e "$root$file" ] || ln -s "$(realpath "$file")" "$root$file" || return
  done
  touch "$root/.ravo-root-made"
}
drop_clone() { rm -rf --one-file-system "$folder" /tmp/leg-test 2>/dev/null; }
# The mount points under the build folder.
mounts_under_folder() { findmnt --raw --noheadings --output TARGET | grep -F "$folder/"; }
no_mounts_under_folder() { [ -z "$(mounts_under_folder)" ]; }
# Free once nothing that ran in the root holds it (a leg without a lock: at once).
lock_free() { mkdir -p "$folder" && flock --nonblock "$folder/.lock" true; }
suite_started() { [ -e "$root/build/suite-started" ]; }
start_leg() {  # start_leg SUITE: the leg in the background, its pid in $leg_pid
  RAVO_DEBIAN13_SUITE=$1 bash "$tree/scripts/test-debian13" >/tmp/leg-test/leg.log 2>&1 &
  leg_pid=$!
  wait_until 60 suite_started || { fail "the suite did not start:"; cat /tmp/leg-test/leg.log; }
}

echo "--- SIGKILL during the suite, then the build folder deleted"
make_clone || exit 1
start_leg 'touch /build/suite-started; exec sleep 600'
kill -KILL "$leg_pid"
wait "$leg_pid" 2>/dev/null
wait_until 10 lock_free || fail "something of the leg still runs 10 s after its SIGKILL"
no_mounts_under_folder || fail "mounts left under the build folder:" $(mounts_under_folder)
drop_clone
[ -e /tmp/planted ] || fail "deleting the build folder deleted the file planted in /tmp"
[ -e /dev/shm/planted ] || fail "deleting the build folder deleted the file planted in /dev/shm"

echo "--- a shared / (systemd's default), and a mount made under /tmp during the suite"
mount --make-rshared / || exit 1
echo kept >/tmp/planted
make_clone || exit 1
start_leg 'touch /build/suite-started; sleep 2
echo "67% tests passed, 1 tests failed out of 3"; exit 8'
mkdir /tmp/made-meanwhile && mount -t tmpfs tmpfs /tmp/made-meanwhile
wait "$leg_pid"
status=$?
last=$(tail -1 /tmp/leg-test/leg.log)
[ "$status" -eq 8 ] || fail "status $status, not the suite's own 8"
[ "$last" = "debian13: 2 passed, 1 failed" ] || fail "last line \"$last\", not the summary"
[ "$status" -eq 8 ] && [ "$last" = "debian13: 2 passed, 1 failed" ] || cat /tmp/leg-test/leg.log
mountpoint -q /tmp/made-meanwhile || fail "the mount made under /tmp during the run is gone"
no_mounts_under_folder || fail "mounts left under the build folder:" $(mounts_under_folder)
drop_clone
[ -e /tmp/planted ] || fail "deleting the build folder deleted the file planted in /tmp"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
