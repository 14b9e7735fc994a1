#!/usr/bin/env bash
# Installs everything the terminal needs to build, run and be tested on Debian 12.
# Idempotent: when every package is present it only runs `npm ci` if the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build tools
  g++ cmake ninja-build pkg-config git
  # fuzz targets (libFuzzer is in clang's runtime package)
  clang-14 libclang-rt-14-dev
  # native libraries
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-webengine-dev-tools qt6-svg-dev libgl-dev
  libcurl4-openssl-dev libsecret-1-dev libcups2-dev libsodium-dev libzip-dev
  libbrotli-dev brotli nlohmann-json3-dev libsqlite3-dev sqlite3
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3 stress-ng
  # services the tests start
  cups-daemon cups-client gnome-keyring dbus dbus-bin libsecret-tools openssl
  # the window without a display, screenshots, browser tests, page-size checks
  xvfb xauth fonts-noto-core chromium poppler-utils minisign zip webp
  # the front end
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Front-end dependencies: only when the lock file changed since the last install.
stamp=node_modules/.morvat-lock.sha
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  # The font package's install step would start a usage reporter in the background: opt out.
  IBM_TELEMETRY_DISABLED=true npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
fi
