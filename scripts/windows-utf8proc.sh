# Sourced by scripts/build-windows after scripts/windows-gcc.sh: utf8proc, whose table of
# character widths the output view's cells follow, compiled into the Windows editor from
# Debian's own source package, fetched through that script's apt of our own (no deb-src
# line needed).

# Prints the folder holding utf8proc.c, fetched into $1 on the first build.
utf8proc_source() (
  set -euo pipefail
  local work=$1 found
  found=$(find "$work" -maxdepth 2 -name utf8proc.c -printf '%h\n' 2>/dev/null | head -n 1 || true)
  if [ -z "$found" ]; then
    mkdir -p "$work"
    # Whatever these print goes to standard error: standard output is the folder's name.
    gcc_install_packages dpkg-dev >&2  # dpkg-source unpacks it
    gcc_apt_write_sources >&2
    gcc_apt -qq update >&2
    (cd "$work" && gcc_apt -qq source utf8proc >/dev/null)
    found=$(find "$work" -maxdepth 2 -name utf8proc.c -printf '%h\n' | head -n 1)
  fi
  [ -n "$found" ] || { echo "no utf8proc source in $work" >&2; exit 1; }
  (cd "$found" && pwd)
)
