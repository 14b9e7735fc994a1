#!/usr/bin/env bash
# Kill soak of the whole program (tests/e2e/kill-soak.ts): the test build offscreen on a
# temporary app folder, driven over DevTools and killed with SIGKILL in every round; prints
# rounds, seed, items acknowledged, lost, duplicated, jobs enqueued, printed, printed twice,
# ambiguous, and exits 1 when anything was lost, duplicated or printed twice.
# Runs inside scripts/with-cups.sh (its capture folder counts the printed jobs) where that exists.
# Usage: scripts/kill-soak.sh [--rounds N] [--seed S]   (20 rounds by default)
set -euo pipefail
cd "$(dirname "$0")/.."
export MORVAT_POS_BIN=${MORVAT_POS_BIN:-$PWD/build/bin/morvat-pos}
[ -x "$MORVAT_POS_BIN" ] || { echo "kill-soak: no test build at $MORVAT_POS_BIN (cmake --preset test && cmake --build --preset test)"; exit 2; }
soak=(node --import tsx tests/e2e/kill-soak.ts "$@")
if [ -x scripts/with-cups.sh ]; then
  exec scripts/with-cups.sh "${soak[@]}"
fi
exec "${soak[@]}"
