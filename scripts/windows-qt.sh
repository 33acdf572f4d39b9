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
