#!/usr/bin/env bash
# Benchmark of the desktop program: start to first paint, app_state round trip from the page,
# memory of the process tree. Usage: scripts/bench-desktop.sh [starts]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
npm run build --silent
cmake --preset test >/dev/null
cmake --build --preset test --target morvat-pos
exec node --import tsx tests/e2e/bench.ts "${1:-5}"
