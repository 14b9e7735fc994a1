#!/usr/bin/env bash
# Makes an update package: a ZIP of the program folder, as the terminal's update_install unpacks
# it into R/versions/{version}/. Sign it afterwards with minisign (see README, "Releases").
# Usage: scripts/package-update.sh FOLDER OUT.zip
#   FOLDER holds bin/morvat-pos and bin/morvat-pos-cli (a build folder such as build-release);
#   bin/test-version.txt goes in too when present (test packages only: a test build reads it).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 FOLDER OUT.zip" >&2; exit 64; }
folder=$(cd "$1" && pwd)
out=$2
for f in bin/morvat-pos bin/morvat-pos-cli; do
  [ -f "$folder/$f" ] && [ -x "$folder/$f" ] || { echo "package-update: $folder/$f is missing or not executable" >&2; exit 1; }
done
files=(bin/morvat-pos bin/morvat-pos-cli)
[ -f "$folder/bin/test-version.txt" ] && files+=(bin/test-version.txt)

out_dir=$(cd "$(dirname "$out")" && pwd)
tmp="$out_dir/.$(basename "$out").tmp-$$"
trap 'rm -f "$tmp"' EXIT
# Regular files only (no links: -y is not given), Unix permissions kept, no extra attributes.
(cd "$folder" && zip -q -X "$tmp" "${files[@]}")
mv -f "$tmp" "$out_dir/$(basename "$out")"
trap - EXIT
echo "package-update: $out_dir/$(basename "$out") (${files[*]})"
