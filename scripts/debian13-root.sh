# A Debian 13 root made with debootstrap, and running work inside it without letting that
# work reach this machine. Sourced by scripts/test-debian13 (and by any leg that runs in
# the same root); needs root, util-linux (unshare, setpriv, flock), iproute2 and
# debootstrap (scripts/install-deps debian13).
#
#   . scripts/debian13-root.sh
#
# Settings, read when the file is sourced (each has its default):
#   DEBIAN13_TREE    the source tree, bound read-only at /ravo     (the tree of this file)
#   DEBIAN13_FOLDER  the build folder                               ($DEBIAN13_TREE/build-debian13)
#   RAVO_DEBIAN_MIRROR  the mirror for debootstrap and the root's apt (deb.debian.org)
# The root is $DEBIAN13_FOLDER/root (debian13_root below).
#
#   debian13_lock
#       Takes the build folder's lock (flock on $DEBIAN13_FOLDER/.lock) for as long as the
#       calling shell lives; when another run holds it, says which and waits. Once taken,
#       taking it again does nothing. The functions below take it themselves.
#   debian13_root_ready [PROFILE...]
#       Makes the root once with debootstrap (later calls reuse it); finishes an install
#       that was cut off (dpkg --configure -a); installs scripts/install-deps PROFILE
#       (default: test) inside. The marker .ravo-root-made is written only once that
#       first install has succeeded. Status 0 when the root is ready.
#   debian13_run [--online] SCRIPT_TEXT
#       Runs the bash text SCRIPT_TEXT as root, chrooted in the root, with its standard
#       streams; its status is the text's own (125: the root could not be entered). It
#       must be called from the main shell, not in a pipeline, $( ) or ( ): everything
#       it starts ends when that shell ends, SIGKILL included.
#       Inside: /ravo the source tree and /shared the tree's ../shared (when there is
#       one), both read-only, so /ravo/../shared resolves; /proc of its own; /sys
#       read-only; a /dev of its own (null, zero, full, random, urandom, tty, a new
#       /dev/pts instance, /dev/shm); a tmpfs each for /tmp, /dev/shm and /run. The
#       root's own files are writable: /build, or any other folder, keeps what is made
#       there for the next run. The environment is only PATH, HOME=/root, TERM,
#       LANG=C.UTF-8 and CI.
#       Without --online the text has a network of its own with only loopback: the
#       X servers' abstract sockets and every port are then its own, so displays are
#       chosen inside as on a machine of its own, whatever this machine's servers use.
#       --online shares this machine's network (and its resolv.conf), for apt.
#
# How nothing reaches this machine: each debian13_run (and debootstrap) runs in a mount
# namespace of its own whose propagation is private, so that every mount it makes is seen
# only there, none of this machine's comes in after it started, and all of them vanish
# with the namespace; in a PID namespace of its own, whose processes the kernel ends when
# its first one ends; and that first one ends when the calling shell does (a parent-death
# signal through setpriv, then unshare's --kill-child). So no mount is ever left under the
# build folder, and deleting that folder deletes only the root's own files.

debian13_tree=${DEBIAN13_TREE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)}
debian13_folder=${DEBIAN13_FOLDER:-$debian13_tree/build-debian13}
debian13_root=$debian13_folder/root
debian13_mirror=${RAVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
debian13_lock_fd=

debian13_lock() {
  [ -n "$debian13_lock_fd" ] && return 0
  mkdir -p "$debian13_folder" || return
  exec {debian13_lock_fd}>>"$debian13_folder/.lock" || return
  if ! flock --nonblock "$debian13_lock_fd"; then
    echo "Debian 13 root: $debian13_folder is in use by another run" \
         "($(cat "$debian13_folder/.lock-holder" 2>/dev/null || echo "holder unknown")); waiting for it to end"
    flock "$debian13_lock_fd" || return
  fi
  echo "pid $$, since $(date -u '+%F %T') UTC" >"$debian13_folder/.lock-holder"
}

# Versions of this leg before the namespaces mounted into the root in this machine's own
# namespace, and a SIGKILL left those mounts there. They are found by asking each of the
# points those versions used whether it is a mount point now (mountpoint(1) asks the
# kernel by path: no listing of mounts is parsed), and taken off, stacked ones too.
debian13_clear_old_mounts() {
  local point
  for point in dev/pts dev/shm dev proc sys tmp ravo; do
    while mountpoint -q "$debian13_root/$point"; do
      umount "$debian13_root/$point" 2>/dev/null || umount --lazy "$debian13_root/$point" || {
        echo "Debian 13 root: cannot unmount $debian13_root/$point, left by an earlier run"
        return 1
      }
    done
  done
}

# The work inside one namespace, run as its first process, before the chroot: $1 the
# root, $2 the tree, $3 the shared folder (or nothing), $4 online or offline, $5 the text.
debian13_inner='
root=$1 tree=$2 shared=$3 network=$4 text=$5
cannot() { echo "debian13_run: cannot $*" >&2; exit 125; }
into() { mkdir -p "$root$1" && mount "${@:2}" "$root$1" || cannot "mount $root$1"; }
into /ravo --bind -o ro "$tree"
[ -z "$shared" ] || into /shared --bind -o ro "$shared"
into /proc -t proc -o nosuid,nodev,noexec proc
into /sys --bind -o ro /sys
into /dev -t tmpfs -o mode=755,nosuid,size=64k tmpfs
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor" || cannot "make /dev/$name"
done
ln -s pts/ptmx "$root/dev/ptmx" && ln -s /proc/self/fd "$root/dev/fd" &&
  ln -s /proc/self/fd/0 "$root/dev/stdin" && ln -s /proc/self/fd/1 "$root/dev/stdout" &&
  ln -s /proc/self/fd/2 "$root/dev/stderr" || cannot "link in /dev"
into /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5,nosuid,noexec devpts
into /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
into /tmp -t tmpfs -o mode=1777,nosuid,nodev tmpfs
into /run -t tmpfs -o mode=755,nosuid,nodev tmpfs
mkdir -m 1777 "$root/run/lock"
if [ "$network" = online ]; then
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" || cannot "copy resolv.conf"
else
  ip link set lo up || cannot "bring up loopback"
fi
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  TERM="${TERM:-dumb}" LANG=C.UTF-8 CI="${CI:-}" chroot "$root" /bin/bash -c "$text"
'

# Runs its arguments in new mount, PID and IPC namespaces (and, unless --online, a new
# network namespace) that end when the calling shell ends. Waited for in the background,
# so that the shell's traps run at once on a signal.
debian13_in_namespaces() {
  local own_net=--net
  if [ "$1" = --online ]; then own_net=; shift; fi
  setpriv --pdeathsig KILL -- unshare --mount --propagation private --pid --mount-proc \
    --kill-child=KILL --ipc $own_net -- "$@" &
  wait $!
}

debian13_run() {
  local network=offline shared
  if [ "${1:-}" = --online ]; then network=online; shift; fi
  if [ "$BASHPID" != "$$" ]; then
    echo "debian13_run: called in a subshell, whose end would not end the root's processes" >&2
    return 125
  fi
  debian13_lock || return 125
  shared=$(cd "$debian13_tree/../shared" 2>/dev/null && pwd -P) || shared=
  local options=()
  [ "$network" = offline ] || options=(--online)
  debian13_in_namespaces "${options[@]}" /bin/bash -c "$debian13_inner" debian13-inner \
    "$debian13_root" "$debian13_tree" "$shared" "$network" "$1"
}

# The root's first making, which debootstrap's own mounts (it mounts /proc and /sys in the
# root) leave in its namespace alone.
debian13_bootstrap() {
  local log=$debian13_folder/debootstrap.log started=$SECONDS
  echo "Making a Debian 13 root in $debian13_root with debootstrap"
  rm -rf --one-file-system "$debian13_root" || return
  if ! debian13_in_namespaces --online debootstrap --variant=minbase trixie \
         "$debian13_root" "$debian13_mirror" >"$log" 2>&1; then
    tail -20 "$log"
    echo "Debian 13 root: debootstrap failed (log: $log)"
    return 1
  fi
  touch "$debian13_root/.ravo-debootstrapped"
  echo "Debian 13 root made by debootstrap in $((SECONDS - started)) s"
}

# Inside, with the network: an install that was cut off (dpkg killed half-way leaves
# "dpkg was interrupted" for every later apt-get) is finished first, then the profiles
# are installed. /.ravo-installing stands while an install runs.
debian13_install_text='
set -euo pipefail
if [ -e /.ravo-installing ] || [ -n "$(ls -A /var/lib/dpkg/updates)" ] || [ -n "$(dpkg --audit)" ]; then
  echo "Debian 13 root: finishing an install that was cut off (dpkg --configure -a)"
  dpkg --configure -a
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -f install -y -qq
fi
touch /.ravo-installing
cd /ravo
for profile in "$@"; do scripts/install-deps "$profile"; done
rm /.ravo-installing
'

debian13_root_ready() {
  local profiles=("${@:-test}") quoted
  debian13_lock || return
  debian13_clear_old_mounts || return
  # .ravo-root-made alone: a root of an earlier version, made by debootstrap to the end.
  if [ ! -e "$debian13_root/.ravo-debootstrapped" ] && [ ! -e "$debian13_root/.ravo-root-made" ]; then
    debian13_bootstrap || return
  fi
  printf -v quoted ' %q' "${profiles[@]}"
  debian13_run --online "set -- $quoted; $debian13_install_text" || {
    echo "Debian 13 root: the install inside failed"
    return 1
  }
  touch "$debian13_root/.ravo-root-made"
}
