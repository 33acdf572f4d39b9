#!/usr/bin/env bash
# Installs the built editor into a staging prefix and checks what a desktop needs: the
# executable, the menu entry, the icons, a Debian package that names its dependencies,
# and a staged binary that opens its window under a real X server.
#   test_install.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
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

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

desktop_value() { sed -n "s/^$1=//p" "$2"; }

check_staged_files() {
  cmake --install "$build" --prefix "$stage" >/dev/null
  [ -x "$stage/bin/ravo" ] || fail "no executable bin/ravo"
  local entry=$stage/share/applications/ravo.desktop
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
  # Debian 13 renamed some libraries for its move to a 64-bit time_t (libqt6core6t64).
  for name in gcc libqt6core6 libqt6gui6 libqt6widgets6; do
    pattern=", ${name}(t64)?[ ,]"
    [[ ", $depends," =~ $pattern ]] || fail "Depends does not name $name: $depends"
  done
  local contents
  contents=$(dpkg-deb -c "$deb")
  for path in ./usr/bin/ravo ./usr/share/applications/ravo.desktop \
              ./usr/share/icons/hicolor/scalable/apps/ravo.svg; do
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
# Ended, or ended and not yet waited for.
process_ended() {
  local state
  state=$(ps -o stat= -p "$1") || return 0
  [[ "$state" == Z* ]]
}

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
  startup_class=$(desktop_value StartupWMClass "$stage/share/applications/ravo.desktop")
  [[ "$wm_class" == *", \"$startup_class\"" ]] ||
    fail "WM_CLASS ($wm_class) does not match StartupWMClass=$startup_class"
  # The window carries the sizes window managers draw (cmake/packaging.cmake); menus and
  # docks take the larger ones from the installed theme icons checked above.
  local icon
  icon=$(xprop -len 4000000 -id "$window" _NET_WM_ICON)
  for size in 16 32 48 64; do
    [[ "$icon" == *"Icon ($size x $size)"* ]] || fail "the window's icon lacks ${size}x$size"
  done

  # Closed as a person closes it, through the window manager: the program ends with 0.
  # A person's keystroke lasts a while: pressed and released within xdotool's default few
  # milliseconds, openbox misses Alt+F4 about one time in five.
  # On a loaded machine a press can still be lost; a person would press again.
  local tries=0
  until [ $tries -eq 3 ]; do
    tries=$((tries + 1))
    xdotool windowactivate --sync "$window" key --clearmodifiers --delay 40 alt+F4 2>/dev/null || true
    wait_for 5 process_ended "$ravo" && break
  done
  process_ended "$ravo" || fail "the window did not close after $tries presses of Alt+F4"
  local status=0
  wait "$ravo" || status=$?
  unset 'pids[-1]'
  [ "$status" -eq 0 ] || { cat "$work/ravo.log" >&2; fail "ravo ended with status $status"; }
}

check_staged_files
check_debian_package
check_staged_window
echo "install test: staged files, Debian package and window all as expected"
