#!/usr/bin/env bash
# Benchmark of the cashier screen in the real program, offscreen, with a menu of 300 products:
# tap -> cart line, keystroke -> grid, start -> workspace, confirm offline, memory after 50 and
# after 300 sales. Runs inside a private keyring (the session is kept across restarts).
# --load N runs it beside a fixed background load (stress-ng --cpu N on the same cores).
# MORVAT_BENCH_BEFORE=path/to/older/morvat-pos compares that build and this one, in turns: the
# taps (tap -> cart line, main-thread work after a real tap) and the dialogs.
# Usage: scripts/bench-pos.sh [--cores LIST] [--load N] [taps]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-env.sh
scripts/setup.sh
npm run build --silent
cmake --preset test >/dev/null
cmake --build --preset test --target morvat-pos
bench_start_load
"${BENCH_PIN[@]}" scripts/with-keyring.sh node --import tsx tests/e2e/bench-pos.ts "${BENCH_ARGS[@]:-100}"
