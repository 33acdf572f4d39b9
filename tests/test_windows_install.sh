#!/usr/bin/env bash
# The Windows downloads as a learner meets them, under Wine in Xvfb: ravo.exe's icon and
# version, the installer (a Unicode one) run silently for all users and for one user, with
# the C compiler and its licences, every program of the compiler with its UTF-8 manifest,
# the installed editor started from its Start-menu shortcut, the uninstaller, which takes
# the compiler away with the rest, the scratch folder left alone where C:\Users\<login> is
# not the installing user's profile, and the zip unpacked into a folder with a blank in its
# name. F5 in the installed and the unzipped editor: the rows
# of tests/wine/bundled_rows.py.
#   test_windows_install.sh BUILD_DIR   (build-windows/, after scripts/build-windows)
# Given a booted Wine prefix and a display (WINEPREFIX and DISPLAY, as scripts/test-windows
# sets them), it uses those; else it starts an X server and boots a prefix of its own.
# Ends with one line "N passed, N failed"; the exit status is 1 when any case failed.
set -uo pipefail

build=$(cd "$1" && pwd)
tests=$(cd "$(dirname "$0")" && pwd)
icons=$tests/../packaging/icons
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/ravo-$version-setup.exe
zip=$build/ravo-$version-windows.zip
exe=$build/ravo/ravo.exe
title='RAVO | Windows'
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
work=$(mktemp -d /tmp/ravo-windows-install-XXXXXX)
xvfb=""   # the X server's pid, ended last
passed=0
failed=0

# No menu entries for the Linux desktop from the installer's shortcut (winemenubuilder),
# no question about Mono or Gecko.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml,winemenubuilder.exe=d"
if [ -n "${WINEPREFIX:-}" ] && [ -f "$WINEPREFIX/system.reg" ] && [ -n "${DISPLAY:-}" ]; then
  own_wine=no
else
  # A prefix of its own with nothing of it outside $work, its home folders too.
  own_wine=yes
  export WINEPREFIX=$work/prefix HOME=$work/home
  mkdir -p "$HOME"
fi

# Ends what the cases started, by id: each editor whose window they found
# ($work/editors), and in a prefix of its own everything in it.
cleanup() {
  local pid
  for pid in $(cat "$work/editors" 2>/dev/null); do
    grep -qs 'ravo\.exe' "/proc/$pid/cmdline" && kill "$pid" 2>/dev/null
  done
  if [ "$own_wine" = yes ]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

# Runs one case in a subshell of its own: a function that prints why and ends with
# fail when something is wrong.
run_case() {
  local name=$1; shift
  local why
  if why=$("$@" 2>&1); then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    sed 's/^/    /' <<<"$why"
    failed=$((failed + 1))
  fi
}

fail() { echo "$*"; exit 1; }

# The X server picks a free display itself and writes its number (-displayfd).
start_x_server() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  wait_for 20 test -s "$work/display" || { cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(cat "$work/display")"
}

unix_path() { winepath -u "$1" 2>/dev/null; }
registry_value() {  # KEY NAME: the value's data, or nothing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }
no_key() { ! has_key "$1"; }
window_of_ravo() { xdotool search --name "^${title//|/[|]}\$"; }
no_window_of_ravo() { ! window_of_ravo; }
shell_folder() {  # the current user's folder of that name, as Explorer knows it
  registry_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' "$1"
}

# Starts what "$@" names (a wine command line), waits for the window "RAVO | Windows",
# checks that the process behind it runs the expected ravo.exe (Windows path in $1), and
# closes it with Alt+F4 as a person would: the start command must then end with 0. Not so
# for a shortcut: Wine 10's start gets no handle of the process a .lnk starts, so it
# neither waits for it nor knows its status (it ends at once, with 3); the editor's own
# status is checked where it is started by its path.
start_and_close() {
  local expected=$1; shift
  wine "$@" >"$work/start.log" 2>&1 &
  local starter=$!
  wait_for 60 window_of_ravo ||
    fail "no window titled \"$title\"; the start printed: $(cat "$work/start.log")"
  local window pid command status=0
  window=$(window_of_ravo | head -n 1)
  pid=$(xdotool getwindowpid "$window")
  echo "$pid" >>"$work/editors"
  command=$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1)
  [ "$command" = "$expected" ] || fail "the window belongs to $command, not $expected"
  xdotool key --window "$window" alt+F4 2>/dev/null  # no window manager: no focus to report
  wait_for 30 no_window_of_ravo || fail "the window stayed after Alt+F4"
  wait "$starter" || status=$?
  [[ "${!#}" == *.lnk ]] || [ "$status" -eq 0 ] || fail "ended with status $status"
}

check_resources() {
  wrestool -x --type=14 "$exe" >"$work/ravo.ico" || fail "no icon group in ravo.exe"
  local sizes
  sizes=$(icotool -l "$work/ravo.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
  [ "$sizes" = "16 32 48 64 128 256 " ] || fail "the icon's sizes are $sizes"
  # The RAVO icon itself, not some other: its 32x32 image is the project's, pixel for pixel.
  icotool -x -w 32 -o "$work/icon-32.png" "$work/ravo.ico" || fail "no 32x32 image"
  local differing
  differing=$(compare -metric AE "$work/icon-32.png" "$icons/ravo-32.png" null: 2>&1)
  [ "$differing" = 0 ] || fail "the 32x32 icon differs from ravo-32.png in $differing pixels"

  wrestool -x --raw --type=16 "$exe" >"$work/version.res" || fail "no version resource"
  local facts
  facts=$(python3 "$tests/windows_files.py" version "$work/version.res") || fail "$facts"
  local numbers
  IFS=. read -r -a numbers <<<"$version"
  local want
  for want in "ProductName=RAVO" "FileDescription=RAVO" "FileVersion=$version" "ProductVersion=$version" \
              "OriginalFilename=ravo.exe" \
              "file_version=$((10#${numbers[0]})).$((10#${numbers[1]})).$((10#${numbers[2]})).0"; do
    grep -qxF "$want" <<<"$facts" || fail "the version resource lacks $want; it has: $facts"
  done
}

# Every program of the compiler in FOLDER carries the manifest (resource type 24, id 1)
# that sets its active code page to UTF-8: without it collect2 and binutils take file names
# in the ANSI code page, where a user's name may turn into ??.
check_manifests() {
  local folder=$1 exe lacking=() count=0
  while IFS= read -r -d '' exe; do
    count=$((count + 1))
    wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null |
      grep -q '<activeCodePage[^>]*>UTF-8</activeCodePage>' || lacking+=("${exe#"$folder"/}")
  done < <(find "$folder" -iname '*.exe' -print0)
  [ "$count" -gt 0 ] || fail "no programs in $folder"
  [ ${#lacking[@]} -eq 0 ] || fail "no UTF-8 manifest in ${lacking[*]} (of $count in $folder)"
}

# An ANSI installer spells a login name that its code page lacks as question marks where
# it makes the scratch folder: a Unicode one calls the wide Windows functions.
check_unicode_installer() {
  local imports
  imports=$(x86_64-w64-mingw32-objdump -p "$setup" | awk '$NF ~ /^[A-Za-z]+[AW]$/ {print $NF}')
  grep -qx CreateDirectoryW <<<"$imports" || fail "the installer does not call CreateDirectoryW"
  local ansi
  ansi=$(grep -E '^(CreateDirectory|CreateFile|GetUserName|RegSetValueEx|SHGetSpecialFolderPath)A$' \
         <<<"$imports" | tr '\n' ' ')
  [ -z "$ansi" ] || fail "the installer calls ANSI functions: $ansi"
}

# The shortcut starts the installed ravo.exe, shows its icon, and starts it in the
# user's own folder.
check_shortcut() {
  local link=$1 installed=$2
  [ -f "$link" ] || fail "no Start-menu shortcut $link"
  local facts
  facts=$(python3 "$tests/windows_files.py" shortcut "$link") || fail "$facts"
  for want in "target=$installed" "icon=$installed" "working_dir=%USERPROFILE%"; do
    grep -qxF "$want" <<<"$facts" || fail "the shortcut lacks $want; it has: $facts"
  done
}

# Installs silently in one scope (all users under HKLM, one user under HKCU), checks the
# files, the Add/Remove Programs entry and the shortcut, starts the editor through the
# shortcut when asked to, and uninstalls with what Add/Remove Programs would run.
check_install_cycle() {
  local scope_option=$1 hive=$2 menu=$3 start=$4 root=$5
  wine "$setup" /S "$scope_option" || fail "the installer ended with status $?"
  local key="$hive\\$uninstall_key\\RAVO"
  local folder uninstall
  folder=$(registry_value "$key" InstallLocation)
  [ -n "$folder" ] || fail "no uninstall entry $key with InstallLocation"
  [ "$folder" = "$root\\RAVO" ] || fail "installed in $folder, not in $root\\RAVO"
  [ "$(registry_value "$key" DisplayName)" = RAVO ] || fail "DisplayName is not RAVO"
  [ "$(registry_value "$key" DisplayVersion)" = "$version" ] || fail "DisplayVersion is not $version"
  [ "$(registry_value "$key" DisplayIcon)" = "$folder\\ravo.exe,0" ] || fail "DisplayIcon is not ravo.exe's"
  local unix_folder
  unix_folder=$(unix_path "$folder")
  [ -f "$unix_folder/ravo.exe" ] || fail "no ravo.exe in $folder"
  [ -f "$unix_folder/platforms/qwindows.dll" ] || fail "no platforms/qwindows.dll in $folder"
  [ -f "$unix_folder/gcc/bin/gcc.exe" ] || fail "no gcc/bin/gcc.exe in $folder"
  [ -s "$unix_folder/licences/GCC-COPYING3.txt" ] || fail "no licences/GCC-COPYING3.txt in $folder"
  check_manifests "$unix_folder/gcc"
  # The folder F5 keeps its scratch files in, which Windows lacks, is made for the user
  # by the editor's rule; Wine's user has the login name of the user who runs it.
  local scratch="C:\\Users\\$(id -un)\\AppData\\Local\\tmp"
  [ -d "$(unix_path "$scratch")" ] || fail "no $scratch"
  local link
  link="$(unix_path "$menu")/RAVO.lnk"
  check_shortcut "$link" "$folder\\ravo.exe"
  if [ "$start" = start ]; then
    start_and_close "$folder\\ravo.exe" start /wait "$menu\\RAVO.lnk"
  fi

  uninstall=$(registry_value "$key" UninstallString)
  [[ "$uninstall" == "\"$folder\\Uninstall.exe\" "* ]] || fail "UninstallString is $uninstall"
  # The uninstaller runs on from a copy of itself in the temporary folder, so it is
  # waited for by what it leaves.
  wine "$(unix_path "$folder\\Uninstall.exe")" "${uninstall#*.exe\" }" /S ||
    fail "the uninstaller ended with status $?"
  wait_for 60 no_key "$key" || fail "the uninstall entry $key is still there"
  wait_for 60 test ! -e "$unix_folder" ||
    fail "left in $folder: $(find "$unix_folder" | head -n 5)"
  [ ! -e "$link" ] || fail "the shortcut $link is still there"
  local left
  left=$(wine reg query "$hive\\$uninstall_key" /s 2>/dev/null | grep -i ravo)
  [ -z "$left" ] || fail "the uninstall list still names RAVO: $left"
  left=$(find "$(unix_path 'C:\Program Files')" "$(unix_path "$menu")" -iname '*ravo*')
  [ -z "$left" ] || fail "left behind: $left"
}

check_all_users_install() {
  check_install_cycle /AllUsers HKLM 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs' \
    start 'C:\Program Files'
}

# What a user who is no administrator gets; Wine's user is one, so it is asked for.
check_current_user_install() {
  local menu local_data
  menu=$(shell_folder Programs)
  local_data=$(shell_folder 'Local AppData')
  [ -n "$menu" ] && [ -n "$local_data" ] || fail "Wine names no Programs or Local AppData folder"
  check_install_cycle /CurrentUser HKCU "$menu" no-start "$local_data\\Programs"
}

# A login whose profile folder is not C:\Users\<login> (a renamed account, a domain bob
# whose profile is bob.CORP, a moved profile): C:\Users\<login> is then another account's
# profile or none, and the installer, with an administrator's rights, must make nothing in
# it. Wine names the profile ProfilesDirectory\<login>: moved, it stands in for all three,
# with Wine's own C:\users\<login> as the other account's profile.
check_profile_elsewhere() {
  # Not local: the trap runs as the case's subshell ends, after this function.
  profiles='HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList'
  login=$(id -un)
  scratch=$(unix_path "C:\\Users\\$login\\AppData\\Local\\tmp")
  aside="$scratch.aside"
  moved=$(unix_path 'C:\Profiles')
  before=$(registry_value "$profiles" ProfilesDirectory)
  [ -n "$before" ] && [ -n "$scratch" ] || fail "Wine names no ProfilesDirectory or no C:\\Users"
  # The prefix as it was, whatever happens: the cases and rows after this one use it.
  trap 'wine reg add "$profiles" /v ProfilesDirectory /t REG_EXPAND_SZ /d "$before" /f >/dev/null 2>&1
        rm -rf "$moved"
        if [ -e "$aside" ]; then rm -rf "$scratch"; mv "$aside" "$scratch"; fi' EXIT
  if [ -e "$scratch" ]; then mv "$scratch" "$aside"; fi
  mkdir -p "$moved/$login"
  wine reg add "$profiles" /v ProfilesDirectory /t REG_EXPAND_SZ /d 'C:\Profiles' /f >/dev/null 2>&1 ||
    fail "cannot move the profiles"
  local folder='C:\Program Files\RAVO' made=no
  wine "$setup" /S /AllUsers || fail "the installer ended with status $?"
  [ -f "$(unix_path "$folder\\ravo.exe")" ] || fail "no ravo.exe in $folder"
  [ -e "$scratch" ] && made=yes
  wine "$(unix_path "$folder\\Uninstall.exe")" /AllUsers /S || fail "the uninstaller ended with status $?"
  wait_for 60 test ! -e "$(unix_path "$folder")" || fail "the uninstaller left $folder"
  [ "$made" = no ] ||
    fail "made C:\\Users\\$login\\AppData\\Local\\tmp, in a profile folder not the installing user's"
}

check_zip_with_blank() {
  local folder="$work/My Programs"
  mkdir -p "$folder"
  unzip -q "$zip" -d "$folder" || fail "unzip failed"
  local unpacked="$folder/ravo-$version-windows"
  [ -f "$unpacked/ravo.exe" ] || fail "the zip has no ravo-$version-windows/ravo.exe"
  [ -f "$unpacked/gcc/bin/gcc.exe" ] || fail "the zip has no ravo-$version-windows/gcc/bin/gcc.exe"
  check_manifests "$unpacked/gcc"
  for licence in README RAVO LGPL-3 GPL-3 GCC-COPYING3 GCC-RUNTIME-EXCEPTION BINUTILS-COPYING3 \
                 GMP-COPYING.LESSERv3 MPFR-COPYING.LESSER MPC-COPYING.LESSER MINGW-W64-RUNTIME; do
    [ -s "$unpacked/licences/$licence.txt" ] || fail "the zip has no licences/$licence.txt"
  done
  # Started as Explorer starts a double-clicked program.
  local windows_path
  windows_path=$(winepath -w "$unpacked/ravo.exe" 2>/dev/null)
  start_and_close "$windows_path" start /wait "$windows_path"
}

for file in "$setup" "$zip" "$exe"; do
  [ -f "$file" ] || { echo "missing $file: run scripts/build-windows first"; echo "0 passed, 1 failed"; exit 1; }
done
run_case "ravo.exe carries the RAVO icon and version $version" check_resources
run_case "the installer is a Unicode one" check_unicode_installer
if [ "$own_wine" = no ] ||
   { start_x_server && wine wineboot --init >"$work/wineboot.log" 2>&1; }; then
  run_case "installed for all users: Program Files, Start menu, started, uninstalled" check_all_users_install
  run_case "installed for the current user: own folder, HKCU entry, uninstalled" check_current_user_install
  run_case "installed for all users by a login whose profile folder is elsewhere: nothing made in C:\\Users\\<login>" \
    check_profile_elsewhere
  run_case "the zip unpacked into a folder with a blank starts" check_zip_with_blank
else
  echo "FAIL no X server or no Wine prefix"; cat "$work/xvfb.log" "$work/wineboot.log" 2>/dev/null
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
