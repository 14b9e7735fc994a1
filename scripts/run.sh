#!/usr/bin/env bash
# Builds the terminal and opens its window. Usage: scripts/run.sh
# Without a display (DISPLAY unset) the window opens on a virtual X display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
npm run build --silent
cmake --preset dev >/dev/null
cmake --build --preset dev

if [ "$(id -u)" -eq 0 ]; then
  # The engine's sandbox refuses to run as root.
  echo "run: running as root: the web engine's sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1)"
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found (DISPLAY is not set): opening the window on a virtual X display (Xvfb, 1366x768)."
  echo "run: nothing will be visible on this machine; stop it with Ctrl+C."
  exec xvfb-run -a -s "-screen 0 1366x768x24" build/bin/morvat-pos
fi
exec build/bin/morvat-pos
