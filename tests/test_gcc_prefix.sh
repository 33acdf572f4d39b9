#!/usr/bin/env bash
# build_gcc_windows PREFIX replaces PREFIX as a whole at the end of an hour's build: it must
# refuse, before it installs or builds anything, a folder that holds anything but a compiler
# it built. The build itself never starts here: its first step after the check is stood in
# for by one that only says it was reached.
set -uo pipefail
source "$(dirname "$0")/../scripts/windows-gcc.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ravo_built_gcc=$work/build-windows/gcc-windows  # the source tree's own, as build-windows names it
gcc_install_packages() { echo "build started"; exit 42; }
failures=0

# expect NAME refused|started PREFIX: what build_gcc_windows PREFIX does, and that the
# folder is untouched.
expect() {
  local name=$1 wanted=$2 prefix=$3 out status before after got
  before=$(ls -AR "$prefix" 2>/dev/null)
  out=$(build_gcc_windows "$prefix" 2>&1)
  status=$?
  after=$(ls -AR "$prefix" 2>/dev/null)
  case "$status:$out" in
    1:build_gcc_windows:*) got=refused ;;
    42:"build started") got=started ;;
    *) got="status $status" ;;
  esac
  if [ "$got" = "$wanted" ] && [ "$before" = "$after" ]; then
    echo "PASS  $name"
  else
    echo "FAIL  $name: wanted $wanted, got $got: $out"
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/opt/mingw/bin" && echo keep >"$work/opt/mingw/bin/gcc.exe"
expect "a folder with a compiler of its own" refused "$work/opt/mingw"
mkdir -p "$work/home/.local/share" && echo keep >"$work/home/.local/share/x"
expect "a home's .local" refused "$work/home/.local"
mkdir "$work/dotfile-only" && echo keep >"$work/dotfile-only/.profile"
expect "a folder holding only a dot file" refused "$work/dotfile-only"
echo keep >"$work/a-file"
expect "a file" refused "$work/a-file"
expect "no folder named" refused ""
ln -s "$work/opt/mingw" "$work/link-to-mingw"
expect "a link, which rm -rf takes away alone" started "$work/link-to-mingw"
expect "a new folder" started "$work/new/gcc"
mkdir "$work/empty"
expect "an empty folder" started "$work/empty"
mkdir -p "$work/earlier/bin" && touch "$work/earlier/bin/gcc.exe" "$work/earlier/$ravo_gcc_made_here"
expect "a compiler built here before" started "$work/earlier"
mkdir -p "$ravo_built_gcc/bin" && touch "$ravo_built_gcc/bin/cc1.exe"
expect "build-windows' own gcc-windows" started "$ravo_built_gcc"
expect "the same, named through a dot" started "$work/build-windows/./gcc-windows"

[ -f "$work/opt/mingw/bin/gcc.exe" ] || { echo "FAIL  /opt/mingw's stand-in is gone"; failures=$((failures + 1)); }
echo "gcc prefix: $failures failed"
[ $failures -eq 0 ]
