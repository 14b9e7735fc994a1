#!/usr/bin/env bash
# Installs the terminal for the current user in the versioned layout that its updates use:
#   PREFIX/versions/{version}/bin/morvat-pos, morvat-pos-cli
#   PREFIX/current -> versions/{version}
# with a desktop menu entry and its icon that start PREFIX/current/bin/morvat-pos. Running it
# again with a newer build is an update by hand; versions already installed stay.
#
# Usage: scripts/install.sh [--prefix DIR] [BUILD_DIR]     (default build-release)
#        scripts/install.sh --uninstall [--prefix DIR]
# PREFIX defaults to ~/.local/opt/morvat-pos. Uninstalling removes program files only (the
# versions, the link, the menu entry, the icon, a start-with-the-system entry that names this
# install), never the app folder with the device's data ($XDG_DATA_HOME/com.morvat.pos).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
prefix="$HOME/.local/opt/morvat-pos"
build="$repo/build-release"
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
# These would need escaping in the entries' Exec lines ('%' starts a field code there).
case "$prefix" in *[\"\`\$\\%]*) echo "install: the folder must not contain \" \` \$ \\ or %" >&2; exit 1 ;; esac
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
entry="$data_home/applications/morvat-pos.desktop"
icon="$data_home/icons/hicolor/scalable/apps/morvat-pos.svg"
program="$prefix/current/bin/morvat-pos"

if [ "$uninstall" = 1 ]; then
  rm -rf "$prefix/versions"
  rm -f "$prefix/current" "$prefix"/.current.new-*
  rmdir "$prefix" 2>/dev/null || true
  rm -f "$entry" "$icon"
  autostart="$config_home/autostart/morvat-pos.desktop"
  if [ -f "$autostart" ] && grep -qF "\"$program\"" "$autostart"; then rm -f "$autostart"; fi
  echo "install: removed the program from $prefix (the app folder's data stays)"
  exit 0
fi

for f in bin/morvat-pos bin/morvat-pos-cli CMakeCache.txt; do
  [ -e "$build/$f" ] || { echo "install: $build/$f is missing: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "install: no version in $build/CMakeCache.txt" >&2; exit 1; }

mkdir -p "$prefix/versions"
partial="$prefix/versions/.$version.partial-$$"
trap 'rm -rf "$partial"' EXIT
mkdir -p "$partial/bin"
cp -p "$build/bin/morvat-pos" "$build/bin/morvat-pos-cli" "$partial/bin/"
sync "$partial/bin/morvat-pos" "$partial/bin/morvat-pos-cli"
if [ -e "$prefix/versions/$version" ]; then
  # The same version again (a rebuild): the new copy replaces it whole.
  mv -T "$prefix/versions/$version" "$prefix/versions/.$version.replaced-$$"
fi
mv -T "$partial" "$prefix/versions/$version"
rm -rf "$prefix/versions/.$version.replaced-$$"
ln -s "versions/$version" "$prefix/.current.new-$$"
mv -T "$prefix/.current.new-$$" "$prefix/current"
sync "$prefix" "$prefix/versions"
trap - EXIT

mkdir -p "$(dirname "$entry")" "$(dirname "$icon")"
cp "$repo/apps/web/src/brand/morvat-app-icon.svg" "$icon"
cat > "$entry.tmp-$$" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Morvat POS
Comment=Café point of sale
Exec="$program"
Icon=morvat-pos
Terminal=false
Categories=Office;Finance;
DESKTOP
mv -f "$entry.tmp-$$" "$entry"
echo "install: Morvat POS $version in $prefix (menu entry: $entry)"
