# Sourced by the legs that need Debian 13's own tools on a Debian 12 machine: a Debian 13
# root, made once with debootstrap in build-debian13/root, and a way to run in it.
#   debian13_root_ready   makes the root, unless a finished one is there
#   debian13_run TEXT     runs the bash TEXT as root in the root, in a mount namespace of its
#                         own: the source tree read-only at /ravo, the tree's ../shared
#                         read-only at /shared, a /tmp of its own, /proc, /sys and /dev,
#                         and /build, the root's own writable build area
#                         (build-debian13/root/build seen from outside). Its status is TEXT's.
# Nothing mounted there, and no process started there, outlives the run (a mount and a
# process namespace of its own); the machine's /tmp is never seen inside.
# RAVO_DEBIAN_MIRROR names another Debian mirror for debootstrap and the root's apt.

debian13_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
debian13_folder=$debian13_source_dir/build-debian13
debian13_root=$debian13_folder/root

# Whether this machine itself runs Debian 13.
on_debian13() {
  [ "$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" = trixie ]
}

debian13_root_ready() {
  [ -e "$debian13_root/.ravo-root-made" ] && return 0
  local mirror=${RAVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  "$debian13_source_dir/scripts/install-deps" debian13
  echo "Making a Debian 13 root in $debian13_root with debootstrap"
  mkdir -p "$debian13_folder"
  rm -rf --one-file-system "$debian13_root"
  debootstrap --variant=minbase trixie "$debian13_root" "$mirror" >"$debian13_folder/debootstrap.log" 2>&1 ||
    { tail -20 "$debian13_folder/debootstrap.log"; echo "debootstrap failed (log: $debian13_folder/debootstrap.log)" >&2
      return 1; }
  touch "$debian13_root/.ravo-root-made"
}

debian13_run() {
  local text=$1
  mkdir -p "$debian13_root/build"
  cp /etc/resolv.conf "$debian13_root/etc/resolv.conf"  # apt inside reaches the mirror
  unshare --mount --propagation private --pid --fork bash -c '
    set -e
    root=$1 tree=$2 text=$3
    into() { mkdir -p "$root$1"; mount "${@:2}" "$root$1"; }
    read_only() { mount -o remount,bind,ro "$root$1"; }
    into /ravo --bind "$tree"; read_only /ravo
    if [ -d "$tree/../shared" ]; then into /shared --bind "$tree/../shared"; read_only /shared; fi
    into /proc -t proc proc
    into /sys --rbind /sys
    into /dev --rbind /dev
    into /dev/shm -t tmpfs tmpfs
    into /tmp -t tmpfs tmpfs
    exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      TERM="${TERM:-dumb}" LANG=C.UTF-8 CI="${CI:-}" chroot "$root" /bin/bash -c "$text"
  ' debian13_run "$debian13_root" "$debian13_source_dir" "$text"
}
