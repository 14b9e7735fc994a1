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
ctest --preset test

echo "== front end: import rules (.dependency-cruiser.cjs)"
npx depcruise apps packages --config .dependency-cruiser.cjs --output-type err-long

echo "== front end: no HTML written as text (tools/lint/html-sinks.mjs)"
node tools/lint/html-sinks.mjs apps packages

echo "== front end: type check"
npx tsc -p tsconfig.json

echo "== front end: tests"
npx vitest run
