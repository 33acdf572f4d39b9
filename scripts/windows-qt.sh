# Sourced by scripts/build-windows and scripts/test-windows: where the Qt for Windows is.
# RAVO_QT_WINDOWS when set, else Qt 6.8.2 unpacked from ../shared/qt68-windows into the
# build folder, else the one scripts/build-windows built there from Debian 13's qt6-base
# source (both as qt68-windows).

source "$(dirname "${BASH_SOURCE[0]}")/windows-bundles.sh"
ravo_built_qt="$ravo_windows_build/qt68-windows"
ravo_qt_tarball="$ravo_shared_dir/qt68-windows/qt-6.8.2-windows.tar.xz"

# Prints the folder holding lib/cmake/Qt6/qt.toolchain.cmake, or nothing.
find_qt_windows() {
  local candidate
  for candidate in "${RAVO_QT_WINDOWS:-}" shared "$ravo_built_qt"; do
    # The tarball is unpacked only when no folder was named.
    [ "$candidate" = shared ] && candidate=$(unpack_bundle "$ravo_qt_tarball" "$ravo_built_qt")
    if [ -n "$candidate" ] && [ -f "$candidate/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
      (cd "$candidate" && pwd)
      return
    fi
  done
}

# Whether a Qt for Windows is at hand without unpacking or building one.
qt_windows_available() {
  [ -f "${RAVO_QT_WINDOWS:-/nonexistent}/lib/cmake/Qt6/qt.toolchain.cmake" ] ||
    [ -f "$ravo_qt_tarball" ] || [ -f "$ravo_built_qt/lib/cmake/Qt6/qt.toolchain.cmake" ]
}

# moc, rcc and uic come from the build machine's own Qt (QT_HOST_PATH=/usr), and they must
# be the Qt for Windows' version: Debian 13 has 6.8.2, Debian 12 6.4.2, whose moc output
# does not fit 6.8.2's headers. Prints why not, or nothing when they fit.
host_qt_mismatch() {
  local qt=$1 wanted host
  wanted=$(sed -n 's/^set(PACKAGE_VERSION "\([0-9.]*\)")$/\1/p' \
             "$qt/lib/cmake/Qt6/Qt6ConfigVersionImpl.cmake" 2>/dev/null | head -n 1)
  host=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/[+~-].*//')
  [ -n "$wanted" ] || return 0  # a Qt that does not say: let the build tell
  [ "$host" = "$wanted" ] && return 0
  echo "the Qt for Windows is $wanted and needs this machine's Qt host tools at $wanted, found ${host:-none}"
}
