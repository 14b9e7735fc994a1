#!/usr/bin/env bash
# Benchmark of the desktop program beside a bare engine (one window, one local page, built here
# from tests/e2e/bare/), started alternately on the same probe: start to first paint, the memory
# of the process tree (USS and PSS) offscreen and on an X display (Xvfb, the lock screen after
# setup), and the app_state round trip from the page. Prints both and their ratios.
# Usage: scripts/bench-desktop.sh [--cores LIST] [--load N] [starts]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-env.sh
scripts/setup.sh
npm run build --silent
cmake --preset test >/dev/null
cmake --build --preset test --target morvat-pos
mkdir -p build/bench
if [ ! build/bench/bare-engine -nt tests/e2e/bare/bare-engine.cpp ]; then
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -fPIC -o build/bench/bare-engine tests/e2e/bare/bare-engine.cpp \
    $(pkg-config --cflags --libs Qt6WebEngineWidgets)
fi
bench_start_load
"${BENCH_PIN[@]}" scripts/with-keyring.sh node --import tsx tests/e2e/bench.ts "${BENCH_ARGS[@]:-7}"
