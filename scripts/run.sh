#!/usr/bin/env bash
# Builds the terminal and opens its window against the development back end, which it starts on
# https://localhost:8443 and stops again by its PID. Usage: scripts/run.sh
# Without a display (DISPLAY unset) the window opens on a virtual X display (Xvfb). Without a
# desktop session bus the program runs inside a private keyring kept in .devserver/keyring, so
# that the sign-in survives a restart. Without a print service that answers, it runs beside a
# private one (scripts/with-cups.sh, stopped by its PID on exit) whose one printer, receipt80,
# is a virtual 80 mm receipt printer: its jobs land as PDF files in run-prints/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
npm run build --silent
cmake --preset dev >/dev/null
cmake --build --preset dev

scripts/devserver.sh &
devserver=$!
trap 'kill "$devserver" 2>/dev/null || true; wait "$devserver" 2>/dev/null || true' EXIT
# Development builds trust the development CA in addition to the system's.
export MORVAT_TEST_CA_FILE="$PWD/.devserver/ca.pem"
sleep 1

if [ "$(id -u)" -eq 0 ]; then
  # The engine's sandbox refuses to run as root.
  echo "run: running as root: the web engine's sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1)"
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# The session cookie lives in the desktop's secret service, reached over the session bus.
keyring=()
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ]; then
  echo "run: no desktop session bus: the sign-in is kept in a private keyring (.devserver/keyring) for this and later runs."
  keyring=(env MORVAT_KEYRING_DIR="$PWD/.devserver/keyring" scripts/with-keyring.sh)
fi

# Receipts print through the machine's print service; without one that answers, through a
# private one with a virtual receipt printer.
printing=()
if ! lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
  mkdir -p run-prints
  echo "run: no print service answered: a private one runs beside the terminal with one printer,"
  echo "run: receipt80 (a virtual 80 mm receipt printer, the default); what it prints lands as PDF files in $PWD/run-prints"
  printing=(env MORVAT_CUPS_CAPTURE="$PWD/run-prints" MORVAT_CUPS_PDF_NAMES=1 MORVAT_CUPS_QUEUES=receipt80
            scripts/with-cups.sh)
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found (DISPLAY is not set): opening the window on a virtual X display (Xvfb, 1366x768)."
  echo "run: nothing will be visible on this machine; stop it with Ctrl+C."
  "${printing[@]}" "${keyring[@]}" xvfb-run -a -s "-screen 0 1366x768x24" build/bin/morvat-pos "$@"
else
  "${printing[@]}" "${keyring[@]}" build/bin/morvat-pos "$@"
fi
