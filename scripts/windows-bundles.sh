# Sourced by scripts/windows-qt.sh and scripts/windows-gcc.sh: where the Windows build goes,
# and the ready-built bundles beside the source tree (../shared), which are read-only and
# come as tarballs to unpack into that build folder.

ravo_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# build-windows in the source tree, or RAVO_WINDOWS_BUILD: in a Debian 13 root the tree is
# mounted read-only and the build goes to the root's own build area.
ravo_windows_build=${RAVO_WINDOWS_BUILD:-$ravo_source_dir/build-windows}
ravo_shared_dir="$ravo_source_dir/../shared"

# Whether this machine runs Debian 13, whose tools the Windows build takes; elsewhere it
# runs in a Debian 13 root (scripts/debian13-root.sh).
on_debian13() {
  [ "$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" = trixie ]
}

# unpack_bundle TARBALL FOLDER: FOLDER (in the build folder, named as the tarball's one
# top folder) from TARBALL, once; again when the tarball is newer. Prints FOLDER, or
# nothing when there is no such tarball. Unpacked beside it first, so that a run cut
# short leaves no half folder that would pass for a whole one.
unpack_bundle() {
  local tarball=$1 folder=$2 part
  [ -f "$tarball" ] || return 0
  if [ ! -f "$folder/.unpacked" ] || [ "$tarball" -nt "$folder/.unpacked" ]; then
    part="$folder.part"
    rm -rf "$part" && mkdir -p "$part"
    tar -xJf "$tarball" -C "$part" || { rm -rf "$part"; return 1; }
    rm -rf "$folder" && mv "$part/$(basename "$folder")" "$folder" && rm -rf "$part"
    touch "$folder/.unpacked"
  fi
  echo "$folder"
}
