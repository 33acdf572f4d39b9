#!/usr/bin/env bash
# Installs the built editor into a staging prefix and checks what a desktop needs: the
# executable, the menu entry, the icons, a Debian package that names its dependencies,
# and a staged binary that opens its window under a real X server.
#   test_install.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
app_id=io.github.ravo_editor.ravo  # what software centres and the desktop entry name it
work=$(mktemp -d /tmp/ravo-install-test-XXXXXX)
stage=$work/stage
pids=()  # what this script started and must end: the editor, the window manager, Xvfb

cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

desktop_value() { sed -n "s/^$1=//p" "$2"; }

check_staged_files() {
  cmake --install "$build" --prefix "$stage" >/dev/null
  [ -x "$stage/bin/ravo" ] || fail "no executable bin/ravo"
  local entry=$stage/share/applications/$app_id.desktop
  [ -f "$entry" ] || fail "no desktop entry"
  local report
  report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
  [ "$(desktop_value Name "$entry")" = RAVO ] || fail "Name is not RAVO"
  [ "$(desktop_value Exec "$entry")" = ravo ] || fail "Exec is not ravo"
  [ "$(desktop_value Icon "$entry")" = ravo ] || fail "Icon is not ravo"
  [ "$(desktop_value Terminal "$entry")" = false ] || fail "Terminal is not false"
  [ "$(desktop_value Comment "$entry" | wc -l)" -eq 1 ] || fail "no one-line Comment"
  local categories
  categories=$(desktop_value Categories "$entry")
  [[ ";$categories" == *";Development;"* && ";$categories" == *";IDE;"* ]] ||
    fail "Categories lack Development or IDE: $categories"

  local icons=$stage/share/icons/hicolor
  [[ "$(file -b "$icons/scalable/apps/ravo.svg")" == "SVG "* ]] || fail "no SVG icon"
  for size in 16 32 48 64 128 256; do
    [[ "$(file -b "$icons/${size}x${size}/apps/ravo.png")" == "PNG image data, $size x $size,"* ]] ||
      fail "no ${size}x${size} PNG icon"
  done
}

check_debian_package() {
  (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
  local deb
  deb=$(ls "$work"/package/ravo_*.deb) || fail "no ravo_*.deb built"
  [ "$(dpkg-deb -f "$deb" Package)" = ravo ] || fail "package is not named ravo"
  local depends pattern
  depends=$(dpkg-deb -f "$deb" Depends)
  # Debian 13 renamed some libraries for its move to a 64-bit time_t (libqt6core6t64);
  # utf8proc's package is named for its soname (libutf8proc2 in Debian 12).
  for name in gcc libqt6core6 libqt6gui6 libqt6widgets6 'libutf8proc[0-9]+'; do
    pattern=", ${name}(t64)?[ ,]"
    [[ ", $depends," =~ $pattern ]] || fail "Depends does not name $name: $depends"
  done
  local contents
  contents=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/ravo ./usr/share/applications/$app_id.desktop \
              ./usr/share/icons/hicolor/scalable/apps/ravo.svg \
              ./usr/share/man/man1/ravo.1.gz ./usr/share/metainfo/$app_id.metainfo.xml \
              ./usr/share/doc/ravo/copyright ./usr/share/doc/ravo/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
  done
}

# An X server of our own on the first free display from :90 to :99. Without -noreset it
# starts over each time its last client leaves (every xdpyinfo and xprop here, while
# openbox is not yet connected), and a client that comes during that restart is refused.
start_x_server() {
  for n in $(seq 90 99); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    local xvfb=$!
    if wait_for 10 xdpyinfo -display ":$n" && kill -0 "$xvfb" 2>/dev/null; then
      pids+=("$xvfb")
      export DISPLAY=":$n"
      return 0
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  fail "no free X display from :90 to :99"
}

window_of_ravo() { xdotool search --name '^RAVO [|] '; }
window_manager_runs() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK)" == *"window id"* ]]; }

# On a loaded machine openbox has been seen to give up on a fresh display; a few tries,
# and its own words when none takes.
start_window_manager() {
  for _ in 1 2 3; do
    openbox >"$work/openbox.log" 2>&1 &
    local wm=$!
    if wait_for 20 window_manager_runs; then
      pids+=("$wm")
      return 0
    fi
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  done
  cat "$work/openbox.log" >&2
  fail "openbox did not start"
}

check_staged_window() {
  start_x_server
  start_window_manager
  (cd "$work" && exec "$stage/bin/ravo") >"$work/ravo.log" 2>&1 &
  local ravo=$!
  pids+=("$ravo")
  wait_for 30 window_of_ravo || { cat "$work/ravo.log" >&2; fail "no window named 'RAVO | ...'"; }
  local window
  window=$(window_of_ravo | head -n 1)

  local wm_class startup_class
  wm_class=$(xprop -id "$window" WM_CLASS)
  startup_class=$(desktop_value StartupWMClass "$stage/share/applications/$app_id.desktop")
  [[ "$wm_class" == *", \"$startup_class\"" ]] ||
    fail "WM_CLASS ($wm_class) does not match StartupWMClass=$startup_class"
  # The window carries the sizes window managers draw (cmake/window_icon.cmake); menus and
  # docks take the larger ones from the installed theme icons checked above.
  local icon
  icon=$(xprop -len 4000000 -id "$window" _NET_WM_ICON)
  for size in 16 32 48 64; do
    [[ "$icon" == *"Icon ($size x $size)"* ]] || fail "the window's icon lacks ${size}x$size"
  done

  # Closed as a person closes it, through the window manager: the program ends with 0.
  python3 "${BASH_SOURCE%/*}/e2e/alt_f4.py" "$window" "$ravo" ||
    fail "the window did not close after three presses of Alt+F4"
  local status=0
  wait "$ravo" || status=$?
  unset 'pids[-1]'
  [ "$status" -eq 0 ] || { cat "$work/ravo.log" >&2; fail "ravo ended with status $status"; }
}

# The first column of a table in one section of the README: the keys, the prompt's answers.
readme_table_keys() {
  sed -n "/^## $1/,/^## /p" "$source_dir/README.md" |
    awk -F '|' '/^[|]/ && ++row > 2 { gsub(/^ +| +$|`/, "", $2); print $2 }'
}

# `man ravo` finds the staged page, man and groff find nothing wrong with it, and it gives
# every key and prompt answer that the README's tables give.
check_manual_page() {
  local page=$stage/share/man/man1/ravo.1.gz
  # Debian's way: gzip -9n, the highest level and no file name or time in the header.
  [[ "$(file -b "$page")" == "gzip compressed data, max compression, from Unix, original size"* ]] ||
    fail "the manual page is not compressed with gzip -9n: $(file -b "$page")"
  [ "$(MANPATH=$stage/share/man man -w ravo)" = "$page" ] || fail "man ravo does not find $page"
  local report
  report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
  [ -z "$report" ] || fail "man --warnings -l: $report"
  local roff key
  roff=$(zcat "$page")
  while IFS= read -r key; do
    grep -qxF -e ".B $key" -e "$key" <<<"$roff" || fail "the manual page lacks \"$key\""
  done < <(readme_table_keys Keys; readme_table_keys 'The prompt')
}

# What software centres read: valid for appstreamcli, and naming the desktop entry that
# is installed, the current version, and pictures that the project has.
check_software_centre_metadata() {
  local metainfo=$stage/share/metainfo/$app_id.metainfo.xml
  [ -f "$metainfo" ] || fail "no $metainfo"
  local report
  report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
    fail "appstreamcli validate: $report"
  ! grep -E '^[EW]: ' <<<"$report" || fail "appstreamcli validate: $report"
  report=$(appstreamcli validate-tree --no-net "$stage" 2>&1) ||
    fail "appstreamcli validate-tree: $report"
  grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo" ||
    fail "the metainfo has no release entry for $version"
  [[ "$(zcat "$stage/share/doc/ravo/changelog.gz" | head -n 1)" == "ravo ($version) "* ]] ||
    fail "the changelog's latest entry is not $version"
  local picture
  for picture in $(sed -n 's|.*<image>https://[^<]*/main/\([^<]*\)</image>.*|\1|p' "$metainfo"); do
    [[ "$(file -b "$source_dir/$picture")" == "PNG image data"* ]] ||
      fail "the metainfo shows $picture, which the project lacks"
  done
}

# lintian finds no error in the package, and each warning it gives is explained in
# cmake/packaging.cmake.
check_lintian() {
  local deb report status=0
  deb=$(ls "$work"/package/ravo_*.deb)
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  report=$(grep -v '^running with root privileges' <<<"$report" || true)
  [ -n "$report" ] && echo "lintian: $report"
  [ "$status" -eq 0 ] || fail "lintian: $report"
  local tag
  for tag in $(sed -n 's/^W: ravo: \([^ ]*\).*/\1/p' <<<"$report"); do
    grep -q "lintian: $tag" "$source_dir/cmake/packaging.cmake" ||
      fail "lintian warns $tag, and cmake/packaging.cmake does not say why"
  done
}

check_staged_files
check_debian_package
check_manual_page
check_software_centre_metadata
check_lintian
check_staged_window
echo "install test: staged files, manual page, metadata, Debian package and window all as expected"
