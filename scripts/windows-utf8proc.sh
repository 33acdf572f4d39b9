# Sourced by scripts/build-windows: utf8proc, whose table of character widths the output
# view's cells follow, built into the Windows editor from Debian's own source package of
# the release this machine runs. apt-get fetches it with a source list of its own in the
# build folder, so that the machine's apt sources need no deb-src line.

# Prints the folder holding utf8proc.c, fetched into $1 on the first build.
utf8proc_source() {
  local work=$1 found
  found=$(find "$work" -maxdepth 2 -name utf8proc.c -printf '%h\n' 2>/dev/null | head -n 1)
  if [ -z "$found" ]; then
    local codename apt_options
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache"
    echo "deb-src http://deb.debian.org/debian $codename main" >"$work/apt/sources.list"
    apt_options=(-q -o Dir::Etc::SourceList="$PWD/$work/apt/sources.list"
                 -o Dir::Etc::SourceParts=/nonexistent -o Dir::State::Lists="$PWD/$work/apt/lists"
                 -o Dir::Cache="$PWD/$work/apt/cache")
    command -v dpkg-source >/dev/null || scripts/install-deps test  # dpkg-dev
    apt-get "${apt_options[@]}" update >/dev/null
    (cd "$work" && apt-get "${apt_options[@]}" source utf8proc >/dev/null)
    found=$(find "$work" -maxdepth 2 -name utf8proc.c -printf '%h\n' | head -n 1)
  fi
  (cd "$found" && pwd)
}
