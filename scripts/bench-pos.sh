#!/usr/bin/env bash
# Benchmark of the cashier screen in the real program, offscreen, with a menu of 300 products:
# tap -> cart line, keystroke -> grid, start -> workspace, confirm offline, memory after 50 sales.
# Runs inside a private keyring (the session is kept across restarts). Usage: scripts/bench-pos.sh [taps]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
npm run build --silent
cmake --preset test >/dev/null
cmake --build --preset test --target morvat-pos
exec scripts/with-keyring.sh node --import tsx tests/e2e/bench-pos.ts "${1:-100}"
