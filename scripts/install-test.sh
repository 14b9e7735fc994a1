#!/usr/bin/env bash
# Tests scripts/install.sh on stand-in builds: a first install makes the versioned layout and the
# menu entry, a newer build is an update by hand that keeps the older version, and an uninstall
# removes the program files and this install's start-with-the-system entry, never the app
# folder's data nor another install's entry.
set -uo pipefail
install="$(cd "$(dirname "$0")" && pwd)/install.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config"
prefix="$work/opt/morvat pos"
fail=0

check() {  # check DESCRIPTION COMMAND...: runs the command, reports it when it fails
  local what=$1; shift
  if ! "$@"; then echo "FAIL: $what" >&2; fail=1; fi
}

build() {  # build VERSION: a folder shaped like a build with that version
  local dir="$work/build-$1"
  mkdir -p "$dir/bin"
  printf '#!/bin/sh\necho %s\n' "$1" >"$dir/bin/morvat-pos"
  printf '#!/bin/sh\necho cli %s\n' "$1" >"$dir/bin/morvat-pos-cli"
  chmod 755 "$dir/bin/morvat-pos" "$dir/bin/morvat-pos-cli"
  printf 'CMAKE_PROJECT_VERSION:STATIC=%s\n' "$1" >"$dir/CMakeCache.txt"
  echo "$dir"
}

entry="$XDG_DATA_HOME/applications/morvat-pos.desktop"
icon="$XDG_DATA_HOME/icons/hicolor/scalable/apps/morvat-pos.svg"

check "first install" "$install" --prefix "$prefix" "$(build 0.3.2)" >/dev/null
check "current names 0.3.2" test "$(readlink "$prefix/current")" = versions/0.3.2
check "the program runs from current" test "$("$prefix/current/bin/morvat-pos")" = 0.3.2
check "executable bits kept" test -x "$prefix/versions/0.3.2/bin/morvat-pos-cli"
check "menu entry starts current" grep -qxF "Exec=\"$prefix/current/bin/morvat-pos\"" "$entry"
check "icon installed" test -s "$icon"
check "no partial folder left" test -z "$(find "$prefix/versions" -mindepth 1 -maxdepth 1 -name '.*')"

check "update by hand" "$install" --prefix "$prefix" "$(build 0.3.3)" >/dev/null
check "current names 0.3.3" test "$("$prefix/current/bin/morvat-pos")" = 0.3.3
check "0.3.2 kept" test "$("$prefix/versions/0.3.2/bin/morvat-pos")" = 0.3.2

check "a build without a version is refused" bash -c "! '$install' --prefix '$prefix' '$work/nothing' 2>/dev/null"
check "a folder with \$ is refused" bash -c "! '$install' --prefix '$work/a\$b' '$work/build-0.3.3' 2>/dev/null"

# The device's data, and start-with-the-system entries of this install and of another one.
data="$XDG_DATA_HOME/com.morvat.pos"
mkdir -p "$data/data" "$XDG_CONFIG_HOME/autostart"
echo keep >"$data/data/device.sqlite3"
autostart="$XDG_CONFIG_HOME/autostart/morvat-pos.desktop"
printf '[Desktop Entry]\nExec="%s"\n' "$prefix/current/bin/morvat-pos" >"$autostart"

check "uninstall" "$install" --uninstall --prefix "$prefix" >/dev/null
check "program files gone" test ! -e "$prefix"
check "menu entry and icon gone" test ! -e "$entry" -a ! -e "$icon"
check "this install's autostart entry gone" test ! -e "$autostart"
check "the data stays" test "$(cat "$data/data/device.sqlite3")" = keep

"$install" --prefix "$prefix" "$work/build-0.3.3" >/dev/null
printf '[Desktop Entry]\nExec="/elsewhere/current/bin/morvat-pos"\n' >"$autostart"
check "uninstall again" "$install" --uninstall --prefix "$prefix" >/dev/null
check "another install's autostart entry kept" test -e "$autostart"

[ "$fail" = 0 ] && echo "install.sh: all checks passed"
exit "$fail"
