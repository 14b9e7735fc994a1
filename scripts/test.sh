#!/usr/bin/env bash
# Runs every test of the terminal: installs what is missing, builds, starts the services the
# tests need and stops them again. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh

echo "== front end: build (embedded into the desktop program)"
npm run build --silent
node apps/desktop/tools/check-dist.mjs

echo "== native build"
cmake --preset test >/dev/null
cmake --build --preset test

echo "== native tests"
rm -rf build/e2e-artifacts  # what the end-to-end suites leave for the secret scan
ctest --preset test

echo "== kill soak: the whole program killed 5 times while it queues"
scripts/kill-soak.sh --rounds 5

echo "== secret scan of the end-to-end suites' logs, reports and standard error"
scripts/secret-scan.sh

echo "== front end: import rules (.dependency-cruiser.cjs)"
npx depcruise apps packages --config .dependency-cruiser.cjs --output-type err-long

echo "== front end: no HTML written as text (tools/lint/html-sinks.mjs)"
node tools/lint/html-sinks.mjs apps packages

echo "== front end: type check"
npx tsc -p tsconfig.json

echo "== front end: tests"
npx vitest run

echo "== fuzz targets: replay the committed corpora, 60 s smoke"
scripts/fuzz.sh ci

echo "== sanitizer build (build-asan): the native tests under ASan and UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
