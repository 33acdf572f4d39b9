# Sourced by scripts/build-windows and scripts/test-windows: where the Qt for Windows is.
# RAVO_QT_WINDOWS when set, else ../shared/qt6-windows beside the source tree, else the
# one scripts/build-windows made from Debian's source in build-windows/qt6-windows.

ravo_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ravo_built_qt="$ravo_source_dir/build-windows/qt6-windows"

# Prints the folder holding lib/cmake/Qt6/qt.toolchain.cmake, or nothing.
find_qt_windows() {
  local candidate
  for candidate in "${RAVO_QT_WINDOWS:-}" "$ravo_source_dir/../shared/qt6-windows" "$ravo_built_qt"; do
    if [ -n "$candidate" ] && [ -f "$candidate/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
      (cd "$candidate" && pwd)
      return
    fi
  done
}

# moc, rcc and uic come from the build machine's own Qt (QT_HOST_PATH=/usr), and they must
# be the Qt for Windows' version: Debian 12 has 6.4.2, Debian 13 a newer one whose moc
# output does not fit 6.4.2's headers. Prints why not, or nothing when they fit.
host_qt_mismatch() {
  local qt=$1 wanted host
  wanted=$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")$/\1/p' \
             "$qt/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake" 2>/dev/null | head -n 1)
  host=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/[+~-].*//')
  [ -n "$wanted" ] || return 0  # a Qt that does not say: let the build tell
  [ "$host" = "$wanted" ] && return 0
  echo "the Qt for Windows is $wanted and needs this machine's Qt host tools at $wanted, found ${host:-none}"
}
