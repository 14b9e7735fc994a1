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

# The sanitizer and fuzz builds compile beside the native tests. The end-to-end suites spend most
# of their time waiting on the program (polls, back-offs, syncs); at the lowest priority the
# compilers take only the CPU the suites leave idle, so the suites' own waits are not starved.
# Job control gives the builds a process group of their own, so a failing step takes them down
# with it; not a session of their own: where the kernel groups tasks by session (autogroup, on in
# Debian's kernels) it shares the CPU between sessions before it looks at priorities, and a
# session of their own would get half of it whatever their priority.
mkdir -p build
side_log=build/side-builds.log
set -m
nice -n 19 bash -c 'set -e
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz' >"$side_log" 2>&1 </dev/null &
side=$!
set +m
trap '[ -z "$side" ] || kill -- -"$side" 2>/dev/null || true' EXIT
side_builds_done() {
  local rc=0
  wait "$side" || rc=$?
  side=""
  if [ "$rc" -ne 0 ]; then
    tail -80 "$side_log"
    echo "the sanitizer or fuzz build failed (whole log: $side_log)"
    exit 1
  fi
  echo "== sanitizer and fuzz builds (built beside the native tests; log: $side_log)"
}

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

side_builds_done

echo "== fuzz targets: replay the committed corpora, 60 s smoke"
scripts/fuzz.sh ci

echo "== sanitizer build (build-asan): the native tests under ASan and UBSan"
ctest --preset asan
