#!/usr/bin/env bash
# Builds the terminal and runs it. Usage: scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
echo "run: the desktop window is not built yet; the command host is at build/bin/morvat-pos-cli"
