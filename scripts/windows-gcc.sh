# Sourced by scripts/build-windows and scripts/test-windows: where the C compiler for
# Windows is that the downloads carry. RAVO_GCC_WINDOWS when set, else ../shared/gcc-windows
# beside the source tree, else the one built here in build-windows/gcc-windows.
# (A minimal version: building the compiler and writing its source tarball come later.)

ravo_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Prints the folder holding bin/gcc.exe, or nothing.
find_gcc_windows() {
  local candidate
  for candidate in "${RAVO_GCC_WINDOWS:-}" "$ravo_source_dir/../shared/gcc-windows" \
                   "$ravo_source_dir/build-windows/gcc-windows"; do
    if [ -n "$candidate" ] && [ -f "$candidate/bin/gcc.exe" ]; then
      (cd "$candidate" && pwd)
      return
    fi
  done
}

build_gcc_windows() {
  echo "build_gcc_windows: building the compiler from source is not here yet" >&2
  return 1
}

write_compiler_source() {
  echo "write_compiler_source: writing the compiler's source tarball is not here yet" >&2
  return 1
}
