# Sourced by scripts/build-windows and scripts/test-windows: the C compiler that goes into the
# Windows downloads, GCC 14.2 (C only) with binutils 2.44 and mingw-w64 12 on the UCRT, and
# the exact sources it is built from. RAVO_GCC_WINDOWS when set, else GCC 14.2 unpacked from
# ../shared/gcc14-windows into the build folder, else the one build_gcc_windows makes from
# Debian 13's own source packages in build-windows/gcc-windows (about 12 minutes on 2
# cores; RAVO_GCC_JOBS sets make's jobs, 2 unless set). Debian 13's: run on Debian 13 or
# in a Debian 13 root. Everything comes from Debian: the sources of gcc-14 and binutils
# from their -source packages, the rest with `apt-get source` through an apt
# configuration of our own, so no deb-src line is needed.

source "$(dirname "${BASH_SOURCE[0]}")/windows-bundles.sh"
# The fix to binutils lies beside this script, in a RAVO source tree and in the
# compiler-source archive alike.
ravo_gcc_patch="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/windows-gcc-binutils.patch"
ravo_built_gcc="$ravo_windows_build/gcc-windows"
ravo_shared_gcc="$ravo_windows_build/gcc14-windows"
ravo_gcc_tarball="$ravo_shared_dir/gcc14-windows/gcc-14.2-windows.tar.xz"
ravo_gcc_work="$ravo_windows_build/gcc-source"
ravo_gcc_jobs=${RAVO_GCC_JOBS:-2}
ravo_gcc_downloads="$ravo_gcc_work/downloads"

# Debian 13's source packages the compiler is built from: the libraries cc1.exe links, and
# the Windows headers and C runtime. Then Debian's packaging of its mingw-w64 cross compiler,
# whose libgcc is copied in: fetched when the archive has it (some mirrors answer 404).
ravo_gcc_source_packages=(gmp=2:6.3.0+dfsg-3 mpfr4=4.2.2-1 mpclib3=1.3.1-1 mingw-w64=12.0.0-5)
ravo_gcc_libgcc_source=gcc-mingw-w64=27
# g++ is the build machine's own: GCC builds its generator programs and the build-side
# libcpp with it (CXX_FOR_BUILD) before it builds anything for Windows.
ravo_gcc_build_tools=(gcc-14-source binutils-source texinfo bison flex m4 patch dpkg-dev
                      xz-utils gcc g++ gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-posix
                      icoutils wine wine64)

# Prints the folder holding bin/gcc.exe, or nothing.
find_gcc_windows() {
  local candidate
  for candidate in "${RAVO_GCC_WINDOWS:-}" shared "$ravo_built_gcc"; do
    # The tarball is unpacked only when no folder was named.
    [ "$candidate" = shared ] && candidate=$(unpack_bundle "$ravo_gcc_tarball" "$ravo_shared_gcc")
    if [ -n "$candidate" ] && [ -f "$candidate/bin/gcc.exe" ]; then
      (cd "$candidate" && pwd)
      return
    fi
  done
}

# ---- the build machine's packages, installed only when missing

gcc_missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'ok installed' || echo "$package"
  done
}

gcc_install_packages() {
  local missing sudo=
  missing=$(gcc_missing_packages "$@")
  [ -n "$missing" ] || return 0
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing $(echo $missing)"
  # Other builds on the machine may hold dpkg's lock for a while: wait for it.
  $sudo apt-get -qq -o DPkg::Lock::Timeout=900 install -y --no-install-recommends $missing ||
    { $sudo apt-get -qq -o DPkg::Lock::Timeout=900 update &&
      $sudo apt-get -qq -o DPkg::Lock::Timeout=900 install -y --no-install-recommends $missing; }
}

# ---- apt of our own: the system's archives as deb-src, with lists and cache under build-windows

ravo_gcc_apt="$ravo_gcc_work/apt"

gcc_apt() {
  apt-get -o Dir::Etc::SourceList="$ravo_gcc_apt/sources.list" \
          -o Dir::Etc::SourceParts="$ravo_gcc_apt/sources.list.d" \
          -o Dir::State::Lists="$ravo_gcc_apt/lists" \
          -o Dir::Cache="$ravo_gcc_apt/cache" \
          -o APT::Sandbox::User="$(id -un)" "$@"
}

# The same archives, suites and keys as the system's sources, each turned into deb-src.
gcc_apt_write_sources() {
  local file
  mkdir -p "$ravo_gcc_apt/sources.list.d" "$ravo_gcc_apt/lists/partial" \
           "$ravo_gcc_apt/cache/archives/partial"
  sed -n 's/^deb\s/deb-src /p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    2>/dev/null >"$ravo_gcc_apt/sources.list" || true
  rm -f "$ravo_gcc_apt/sources.list.d"/*.sources
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$ravo_gcc_apt/sources.list.d/$(basename "$file")"
  done
}

# ---- the sources

# Puts into DIR the sources the compiler is built from, fetching only what is not there yet.
fetch_gcc_windows_sources() (
  set -euo pipefail
  local dir=$1 missing optional=
  mkdir -p "$dir"
  gcc_install_packages gcc-14-source binutils-source dpkg-dev
  gcc_copy_if_changed /usr/src/gcc-14/gcc-*-dfsg.tar.xz /usr/src/gcc-14/patches/gcc-gfdl-build.diff \
                      /usr/src/binutils/binutils-*.tar.xz "$dir"
  missing=$(gcc_missing_sources "$dir" "${ravo_gcc_source_packages[@]}")
  # A mirror that lacked it once is not asked again (delete the .unavailable file to retry).
  [ -f "$dir/.$ravo_gcc_libgcc_source.unavailable" ] ||
    optional=$(gcc_missing_sources "$dir" "$ravo_gcc_libgcc_source")
  [ -n "$missing$optional" ] || return 0
  gcc_apt_write_sources
  gcc_apt -qq update
  [ -z "$missing" ] || (cd "$dir" && gcc_apt -qq source --download-only $missing)
  [ -z "$optional" ] || (cd "$dir" && gcc_apt -qq source --download-only $optional) ||
    { rm -f "$dir/${optional/=/_}.dsc" && touch "$dir/.$optional.unavailable"
      echo "warning: could not fetch $optional; going on without it" >&2; }
)

# Prints each NAME=VERSION whose .dsc, or a file it names, is not in DIR.
gcc_missing_sources() {
  local dir=$1 package dsc file
  shift
  for package in "$@"; do
    dsc="$dir/${package%%=*}_${package#*=}.dsc"
    dsc=${dsc/_[0-9]:/_}  # file names go without the version's epoch
    [ -f "$dsc" ] || { echo "$package"; continue; }
    for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dsc"); do
      [ -f "$dir/$file" ] || { echo "$package"; break; }
    done
  done
}

gcc_copy_if_changed() {
  local to=${!#} file
  for file in "${@:1:$#-1}"; do
    cmp -s "$file" "$to/$(basename "$file")" || cp "$file" "$to/"
  done
}

# Writes OUT.tar.xz: the sources, this script, and a text saying how one became the other.
write_compiler_source() (
  set -euo pipefail
  local out=$1 name tree
  name=$(basename "$out" .tar.xz)
  fetch_gcc_windows_sources "$ravo_gcc_downloads"
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/$name/sources"
  ln "$ravo_gcc_downloads"/* "$tree/$name/sources/" 2>/dev/null ||
    cp "$ravo_gcc_downloads"/* "$tree/$name/sources/"
  cp "$ravo_source_dir/scripts/windows-gcc.sh" "$ravo_gcc_patch" "$tree/$name/"
  gcc_source_readme >"$tree/$name/README.txt"
  mkdir -p "$(dirname "$out")"
  # The sources are compressed already: a light xz keeps this quick for little size.
  tar -C "$tree" --sort=name --owner=0 --group=0 --numeric-owner -cf - "$name" |
    xz -0 -T2 >"$out.part"
  mv "$out.part" "$out"
)

gcc_source_readme() {
  cat <<'EOF'
The C compiler in RAVO's Windows downloads (the gcc folder), and where it comes from
====================================================================================

GCC 14.2.0 (C only), binutils 2.44 and the mingw-w64 12.0 headers and C runtime, with the
Universal C Runtime as the C library, built on Debian 13 from Debian's own source packages by
windows-gcc.sh (this folder; `source windows-gcc.sh; build_gcc_windows PREFIX` in a RAVO
source tree, where it lives as scripts/windows-gcc.sh). PREFIX is replaced as a whole, so it
must be a new or empty folder, or a compiler built there before: any other folder is
refused before the build starts.

Every program of it (gcc.exe, cpp.exe, cc1.exe, collect2.exe, as.exe, ld.exe and the rest
of binutils) carries an application manifest, resource type 24 id 1, that sets its active
code page to UTF-8 on Windows 10 1903 and later: file names and arguments reach it whole
whatever the user's name and the system's code page, and its messages name them in UTF-8.
GCC 14's own manifest goes only into gcc.exe, cpp.exe and cc1.exe, so it is turned off and
this one linked into every program; without it collect2.exe and ld.exe cannot write to a
path that the ANSI code page cannot spell (a Chinese name on an English Windows).
binutils carries a fix to bfd/bfdio.c for the same names (windows-gcc-binutils.patch, this
folder), which binutils 2.44 still needs.

sources/
  gcc-14.2.0-dfsg.tar.xz      GCC, from Debian's gcc-14-source 14.2.0-19 (GPL-3 with
                              the GCC runtime library exception). Debian's patches are not
                              applied except gcc-gfdl-build.diff.
  gcc-gfdl-build.diff         from the same package: builds without the GFDL manuals, which
                              Debian's source leaves out.
  binutils-2.44.tar.xz        binutils, from Debian's binutils-source 2.44-3 (GPL-3), with
                              windows-gcc-binutils.patch (this folder) applied.
  gmp_*, mpfr4_*, mpclib3_*   Debian source packages (.dsc, original tarball, Debian changes)
                              of GMP 6.3.0, MPFR 4.2.2 and MPC 1.3.1 (LGPL-3), linked into
                              cc1.exe. Unpack with `dpkg-source -x NAME.dsc`.
  mingw-w64_*                 mingw-w64 12.0.0: the Windows headers and the C runtime.
  gcc-mingw-w64_*             Debian's packaging of its mingw-w64 cross compiler, built from
                              the same gcc-14-source; libgcc.a, libgcc_eh.a, crtbegin.o,
                              crtend.o and crtfastmath.o come from its binary package
                              gcc-mingw-w64-x86-64-win32 14.2.0-19+27+b1.
                              Where it is missing here, the mirror lacked it:
                              `apt-get source gcc-mingw-w64=27` fetches it.

How (T=x86_64-w64-mingw32, P=/gcc, installed with DESTDIR=<stage>):
 1. GMP's configure and Makefile.in lose their doc/ folder (not in Debian's source);
    `patch -p2 < gcc-gfdl-build.diff` in the GCC source folder.
 2. GMP, MPFR, MPC: configure --host=$T --prefix=<deps> --enable-static --disable-shared
    (+ --disable-assembly for GMP, --with-gmp=<deps> for MPFR, --with-gmp --with-mpfr for
    MPC) CFLAGS=-O2.
 3. mingw-w64-headers/configure --host=$T --prefix=$P --with-default-msvcrt=ucrt
 4. mingw-w64-crt/configure --host=$T --prefix=$P --with-sysroot=<stage>$P
    --with-default-msvcrt=ucrt --disable-lib32 --enable-lib64 CC=$T-gcc-win32
    CPPFLAGS="-isystem <stage>$P/include" CFLAGS=-O2
 5. The manifest: utf8.manifest (as windows-gcc.sh writes it), utf8.rc holding the line
    1 24 "utf8.manifest", and `$T-windres utf8.rc -O coff -o utf8-manifest.o`; linked into
    every program of steps 6 and 7 through LDFLAGS as -Wl,<path>/utf8-manifest.o (given
    bare, libtool refuses it where it links binutils' libraries).
 6. binutils: `patch -p1 < windows-gcc-binutils.patch` in its source folder; then
    configure --build=x86_64-linux-gnu --host=$T --target=$T --prefix=$P
    --with-sysroot=$P --disable-nls --disable-werror --disable-gdb --disable-gdbserver
    --disable-sim --disable-gprofng --disable-libctf --disable-plugins
    --enable-deterministic-archives CFLAGS=-O2
    LDFLAGS="-static -s -Wl,--no-insert-timestamp -Wl,<path>/utf8-manifest.o";
    make MAKEINFO=true
 7. GCC: configure --build=x86_64-linux-gnu --host=$T --target=$T --prefix=$P
    --with-sysroot=$P --with-build-sysroot=<stage>$P --with-native-system-header-dir=/include
    --enable-languages=c --enable-threads=win32 --disable-multilib --disable-nls
    --disable-shared --enable-static --disable-lto --disable-win32-registry
    --disable-win32-utf8-manifest --disable-libssp --disable-libquadmath --disable-libgomp
    --without-isl --without-zstd --with-gmp=<deps> --with-mpfr=<deps> --with-mpc=<deps>
    CFLAGS=-O2 CXXFLAGS=-O2 LDFLAGS=<as in step 6> CC_FOR_TARGET=$T-gcc-win32;
    make all-gcc; make install-gcc
 8. libgcc and the start files from /usr/lib/gcc/$T/14-win32/ into lib/gcc/$T/14.2.0/.
 9. include/ and lib/ (but lib/gcc) moved into $T/, where gcc.exe finds them relative to
    itself; share/ and bfd-plugins/ left out; every .exe stripped (SOURCE_DATE_EPOCH=0); the licence texts
    into licences/; every .exe checked for the manifest.
10. The specs file lib/gcc/$T/14.2.0/specs: `wine bin/gcc.exe -dumpspecs`, with
    " %{!D__USE_MINGW_ANSI_STDIO*:-D__USE_MINGW_ANSI_STDIO=1}" added to the line after
    *cpp:, so that printf and scanf are mingw-w64's C99 ones (%Lf, %zu) unless the
    command line says otherwise.
The build machine's compilers: Debian 13's gcc-mingw-w64-x86-64-win32 and
g++-mingw-w64-x86-64-posix (GCC 14.2 for the same target), and its native gcc and g++, with
which GCC builds the programs it runs while it builds (CXX_FOR_BUILD); with texinfo bison
flex m4, icoutils, whose wrestool reads the manifests back, and Wine, which runs gcc.exe
for its specs.
EOF
}

# ---- the build: every step leaves a stamp, so a build cut short goes on where it stopped

# The file by which a compiler laid out here is known again, so that a new build may
# replace it.
ravo_gcc_made_here=.made-by-windows-gcc.sh

# Whether the build may put its compiler into PREFIX, which it first deletes: a folder that
# is missing or empty, the compiler that an earlier build laid out there, or build-windows'
# own gcc-windows. Any other folder (/opt/mingw, ~/.local) is refused with a message.
gcc_prefix_free() {
  local prefix=$1
  if [ -z "$prefix" ]; then
    echo "build_gcc_windows: name the folder to build the compiler into" >&2
    return 1
  fi
  # rm -rf takes a link away, not what it points to.
  [ -L "$prefix" ] || [ ! -e "$prefix" ] && return 0
  if [ -d "$prefix" ]; then
    [ -z "$(ls -A "$prefix" 2>&1)" ] && return 0
    [ -f "$prefix/$ravo_gcc_made_here" ] && return 0
    [ -d "$ravo_built_gcc" ] &&
      [ "$(cd "$prefix" && pwd -P)" = "$(cd "$ravo_built_gcc" && pwd -P)" ] && return 0
  fi
  echo "build_gcc_windows: $prefix is not empty and holds no compiler built here;" \
       "the build would delete it: name a new or empty folder" >&2
  return 1
}

# Builds the compiler into PREFIX (bin, lib, libexec, x86_64-w64-mingw32, licences). PREFIX
# is replaced as a whole: it must be a new or empty folder, or a compiler built here before.
build_gcc_windows() (
  set -euo pipefail
  local prefix=${1:-}
  gcc_prefix_free "$prefix"
  T=x86_64-w64-mingw32 P=/gcc
  src="$ravo_gcc_work/src" obj="$ravo_gcc_work/obj" deps="$ravo_gcc_work/deps"
  stage="$ravo_gcc_work/stage" stamps="$ravo_gcc_work/stamps"
  gcc_install_packages "${ravo_gcc_build_tools[@]}"
  fetch_gcc_windows_sources "$ravo_gcc_downloads"
  mkdir -p "$src" "$obj" "$deps" "$stamps"
  local step
  for step in unpack gmp mpfr mpc headers crt manifest binutils gcc; do
    [ -f "$stamps/$step" ] && continue
    echo "== $step $(date -u +%H:%M:%S)"
    "gcc_step_$step"
    touch "$stamps/$step"
  done
  gcc_lay_out "$prefix"
  echo "== done $(date -u +%H:%M:%S): $prefix"
)

gcc_unpack_dsc() {
  rm -rf "${src:?}/$1"
  dpkg-source -q --no-check -x "$ravo_gcc_downloads/$1"_*.dsc "$src/$1" >/dev/null
}

gcc_unpack_tarball() {
  rm -rf "${src:?}/$1" && mkdir -p "$src/$1"
  tar -xf "$2" -C "$src/$1" --strip-components=1
}

gcc_step_unpack() {
  gcc_unpack_tarball gcc "$(ls "$ravo_gcc_downloads"/gcc-*-dfsg.tar.xz)"
  (cd "$src/gcc" && patch -s -p2 <"$ravo_gcc_downloads/gcc-gfdl-build.diff")
  gcc_unpack_dsc gmp; gcc_unpack_dsc mpfr4; gcc_unpack_dsc mpclib3; gcc_unpack_dsc mingw-w64
  # Debian's GMP leaves its manual out (not free): build without the doc folder.
  sed -i 's| doc/Makefile||' "$src/gmp/configure"
  sed -i '/^SUBDIRS = /s/ doc//' "$src/gmp/Makefile.in"
}

# Configures $2 in the build folder $1 with the rest, then builds and installs it.
gcc_configure_make() {
  local name=$1 configure=$2; shift 2
  rm -rf "${obj:?}/$name" && mkdir -p "$obj/$name"
  (cd "$obj/$name" && "$configure" "$@" >configure.log && make -j$ravo_gcc_jobs >make.log && make install >install.log)
}

gcc_step_gmp() {
  gcc_configure_make gmp "$src/gmp/configure" --host=$T --prefix="$deps" --enable-static \
    --disable-shared --disable-assembly CFLAGS=-O2
}

gcc_step_mpfr() {
  gcc_configure_make mpfr "$src/mpfr4/configure" --host=$T --prefix="$deps" --enable-static \
    --disable-shared --with-gmp="$deps" CFLAGS=-O2
}

gcc_step_mpc() {
  gcc_configure_make mpc "$src/mpclib3/configure" --host=$T --prefix="$deps" --enable-static \
    --disable-shared --with-gmp="$deps" --with-mpfr="$deps" CFLAGS=-O2
}

gcc_step_headers() {
  rm -rf "$stage" && mkdir -p "$stage"
  rm -rf "$obj/headers" && mkdir -p "$obj/headers"
  (cd "$obj/headers" && "$src/mingw-w64/mingw-w64-headers/configure" --host=$T --prefix=$P \
     --with-default-msvcrt=ucrt >configure.log && make install DESTDIR="$stage" >install.log)
}

gcc_step_crt() {
  rm -rf "$obj/crt" && mkdir -p "$obj/crt"
  (cd "$obj/crt" && "$src/mingw-w64/mingw-w64-crt/configure" --host=$T --prefix=$P \
     --with-sysroot="$stage$P" --with-default-msvcrt=ucrt --disable-lib32 --enable-lib64 \
     CC=$T-gcc-win32 CPPFLAGS="-isystem $stage$P/include" CFLAGS=-O2 >configure.log &&
   make -j$ravo_gcc_jobs >make.log && make install DESTDIR="$stage" >install.log)
}

# The manifest that sets each program's active code page to UTF-8 (Windows 10 1903 and
# later). GCC 14 links one of its own into gcc.exe, cpp.exe and cc1.exe only, and binutils
# none: without it collect2 and ld take file names and arguments in the ANSI code page,
# which spells a Chinese name on an English Windows as ??. So GCC's own is turned off
# (see the configure line) and this one is linked into every program.
gcc_manifest() { echo "$ravo_gcc_work/manifest/utf8-manifest.o"; }
# Static, stripped, with the manifest, and with the time stamp 0 in each program's header,
# so that two builds of the same sources give the same programs.
gcc_ldflags() { echo "-static -s -Wl,--no-insert-timestamp -Wl,$(gcc_manifest)"; }

gcc_step_manifest() {
  local dir=$ravo_gcc_work/manifest
  rm -rf "$dir" && mkdir -p "$dir"
  cat >"$dir/utf8.manifest" <<'EOF'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly manifestVersion="1.0" xmlns="urn:schemas-microsoft-com:asm.v1"><application><windowsSettings>
<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
</windowsSettings></application></assembly>
EOF
  echo '1 24 "utf8.manifest"' >"$dir/utf8.rc"
  (cd "$dir" && $T-windres utf8.rc -O coff -o utf8-manifest.o)
  # A tree that built binutils or configured GCC before this step did so without it.
  rm -f "${stamps:?}/binutils" "$stamps/gcc"
  rm -rf "${obj:?}/gcc"
}

# Unpacked here, not with the rest, so that a tree unpacked before the fix gets it too.
gcc_step_binutils() {
  gcc_unpack_tarball binutils "$(ls "$ravo_gcc_downloads"/binutils-*.tar.xz)"
  (cd "$src/binutils" && patch -s -p1 <"$ravo_gcc_patch")
  rm -rf "$obj/binutils" && mkdir -p "$obj/binutils"
  (cd "$obj/binutils" && "$src/binutils/configure" --build=x86_64-linux-gnu --host=$T --target=$T \
     --prefix=$P --with-sysroot=$P --disable-nls --disable-werror --disable-gdb \
     --disable-gdbserver --disable-sim --disable-gprofng --disable-libctf --disable-plugins \
     --enable-deterministic-archives CFLAGS=-O2 LDFLAGS="$(gcc_ldflags)" >configure.log &&
   make -j$ravo_gcc_jobs MAKEINFO=true >make.log && make MAKEINFO=true install DESTDIR="$stage" >install.log)
}

# The compiler alone: libgcc comes from Debian's cross compiler of the same GCC (see lay out).
# A configured tree is kept, so a build cut short (the longest step) goes on where it stopped.
gcc_step_gcc() {
  [ -f "$obj/gcc/Makefile" ] || gcc_configure_gcc
  (cd "$obj/gcc" && make -j$ravo_gcc_jobs all-gcc >>make.log && make install-gcc DESTDIR="$stage" >install.log)
}

gcc_configure_gcc() {
  rm -rf "$obj/gcc" && mkdir -p "$obj/gcc"
  (cd "$obj/gcc" && "$src/gcc/configure" --build=x86_64-linux-gnu --host=$T --target=$T \
     --prefix=$P --with-sysroot=$P --with-build-sysroot="$stage$P" \
     --with-native-system-header-dir=/include --enable-languages=c --enable-threads=win32 \
     --disable-multilib --disable-nls --disable-shared --enable-static --disable-lto \
     --disable-win32-registry --disable-win32-utf8-manifest --disable-libssp \
     --disable-libquadmath --disable-libgomp --without-isl --without-zstd \
     --with-gmp="$deps" --with-mpfr="$deps" --with-mpc="$deps" \
     CFLAGS=-O2 CXXFLAGS=-O2 LDFLAGS="$(gcc_ldflags)" \
     CC_FOR_TARGET=$T-gcc-win32 >configure.log)
}

# From the staging folder to PREFIX: the target's headers and libraries where gcc.exe finds
# them relative to itself (its native header folder, /mingw/include, would not move with it).
gcc_lay_out() {
  local prefix=$1 layout="$ravo_gcc_work/layout" version
  version=$(cat "$src/gcc/gcc/BASE-VER")
  rm -rf "$layout" && cp -a "$stage$P" "$layout"
  cp /usr/lib/gcc/$T/*-win32/{libgcc.a,libgcc_eh.a,crtbegin.o,crtend.o,crtfastmath.o} \
     "$layout/lib/gcc/$T/$version/"
  mkdir -p "$layout/$T/lib"
  cp -a "$layout/include" "$layout/$T/" && rm -rf "$layout/include"
  find "$layout/lib" -mindepth 1 -maxdepth 1 ! -name gcc -exec mv -t "$layout/$T/lib" {} +
  # No LTO here, so binutils' linker plugins go too.
  rm -rf "$layout/share" "$layout/$T/lib/bfd-plugins"
  find "$layout" -name '*.exe' -exec env SOURCE_DATE_EPOCH=0 $T-strip {} +
  gcc_write_specs "$layout/lib/gcc/$T/$version/specs" "$layout/bin/gcc.exe"
  gcc_check_manifests "$layout"
  gcc_copy_licences "$layout/licences"
  echo "This compiler was laid out by RAVO's windows-gcc.sh; a new build replaces it." \
    >"$layout/$ravo_gcc_made_here"
  rm -rf "$prefix" && mkdir -p "$(dirname "$prefix")" && mv "$layout" "$prefix"
}

# The specs make printf and scanf mingw-w64's C99 ones unless the command line says otherwise:
# the UCRT's own printf has a 64-bit long double and prints %Lf of 2.5L as 0.0. Written as a
# specs file, GCC's own (gcc.exe -dumpspecs, under Wine) with the macro added to what the
# preprocessor gets, where a user's -U__USE_MINGW_ANSI_STDIO still wins; configure's
# --with-specs would put it on the driver's line after the user's options.
gcc_write_specs() {
  local specs=$1 gcc=$2
  WINEPREFIX="$ravo_gcc_work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wine "$gcc" -dumpspecs | tr -d '\r' >"$specs.part"
  sed -i '/^\*cpp:$/{n;s/$/ %{!D__USE_MINGW_ANSI_STDIO*:-D__USE_MINGW_ANSI_STDIO=1}/}' "$specs.part"
  grep -q '__USE_MINGW_ANSI_STDIO=1' "$specs.part" ||
    { echo "no *cpp: in the specs of $gcc" >&2; return 1; }
  mv "$specs.part" "$specs"
  WINEPREFIX="$ravo_gcc_work/wine" wineserver -k 2>/dev/null || true
}

# Fails, naming them, when a program in DIR lacks the UTF-8 manifest (resource type 24, id 1).
gcc_check_manifests() {
  local exe lacking=()
  while IFS= read -r -d '' exe; do
    wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null |
      grep -q '<activeCodePage[^>]*>UTF-8<' || lacking+=("${exe#"$1"/}")
  done < <(find "$1" -name '*.exe' -print0)
  [ ${#lacking[@]} -eq 0 ] || { echo "no UTF-8 manifest in: ${lacking[*]}" >&2; return 1; }
}

gcc_copy_licences() {
  mkdir -p "$1"
  cp "$src/gcc/COPYING3" "$1/GCC-COPYING3"
  cp "$src/gcc/COPYING.RUNTIME" "$1/GCC-RUNTIME-EXCEPTION"
  cp "$src/binutils/COPYING3" "$1/BINUTILS-COPYING3"
  cp "$src/gmp/COPYING.LESSERv3" "$1/GMP-COPYING.LESSERv3"
  cp "$src/mpfr4/COPYING.LESSER" "$1/MPFR-COPYING.LESSER"
  cp "$src/mpclib3/COPYING.LESSER" "$1/MPC-COPYING.LESSER"
  cp "$src/mingw-w64/COPYING.MinGW-w64-runtime/COPYING.MinGW-w64-runtime.txt" \
     "$1/MINGW-W64-RUNTIME.txt"
}
