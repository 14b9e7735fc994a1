#!/usr/bin/env bash
# Benchmark of printing: the real program beside a private CUPS scheduler (scripts/with-cups.sh),
# test prints one by one and all at once; queued -> taken by the spooler p50/p99 with the shares
# of render, PDF and submission. Usage: scripts/bench-print.sh [prints]   (50 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
npm run build --silent
cmake --preset test >/dev/null
cmake --build --preset test --target morvat-pos
exec scripts/with-cups.sh node --import tsx tests/e2e/bench-print.ts "${1:-50}"
