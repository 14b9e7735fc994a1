#!/usr/bin/env bash
# Builds the terminal and runs it against the development back end, which it starts on
# https://localhost:8443 and stops again by its PID. Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

scripts/devserver.sh &
devserver=$!
trap 'kill "$devserver" 2>/dev/null || true; wait "$devserver" 2>/dev/null || true' EXIT
# Development builds trust the development CA in addition to the system's.
export MORVAT_TEST_CA_FILE="$PWD/.devserver/ca.pem"
sleep 1

if [ -x build/bin/morvat-pos ]; then
  build/bin/morvat-pos "$@"
else
  echo "run: the desktop window is not built yet; the development back end runs on https://localhost:8443"
  echo "     try: build/bin/morvat-pos-cli --root /tmp/morvat invoke api_request '{\"request\":{\"method\":\"GET\",\"path\":\"/health\"}}'"
  echo "     (Ctrl-C stops it)"
  wait "$devserver"
fi
