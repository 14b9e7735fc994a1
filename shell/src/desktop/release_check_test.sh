#!/usr/bin/env bash
# The release program has none of the test build's doors: it names no MORVAT_* variable (the
# update channel's MORVAT_UPDATE_ENDPOINT and MORVAT_UPDATE_KEY among them) nor test-version.txt, and
# started with every one of them (and the engine's own debugging switches) set, it opens no
# DevTools port, keeps its built-in origins and uses the standard app folder.
# Builds the release preset's program first (incremental), at the lowest priority: it runs beside
# the end-to-end suites, whose waits must not be starved by the compiler.
set -euo pipefail
cd "$(dirname "$0")/../../.."
cmake --preset release >/dev/null
nice -n 19 cmake --build --preset release --target morvat-pos >/dev/null
bin=build-release/bin/morvat-pos

fail() { echo "FAIL: $*" >&2; exit 1; }

names=$(strings -n 6 "$bin" | grep -oE 'MORVAT_[A-Z_]+' | sort -u || true)
[ -z "$names" ] || fail "the release program reads test variables: $names"
strings -n 6 "$bin" | grep -q 'remote-debugging-port=' && fail "the release program opens a DevTools port"
strings -n 6 "$bin" | grep -q 'test-version.txt' && fail "the release program takes its version from test-version.txt"

tmp=$(mktemp -d)
pid=""
cleanup() {
  # Ends the program this script started (by its PID) and waits for it quietly.
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 20000))
    port_open "$p" || { echo "$p"; return; }
  done
}
p1=$(free_port); p2=$(free_port); p3=$(free_port)
mkdir -p "$tmp/runtime" && chmod 700 "$tmp/runtime"

env QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime" \
    QTWEBENGINE_DISABLE_SANDBOX=1 \
    MORVAT_APP_DIR="$tmp/test-app" MORVAT_DEVTOOLS_PORT="$p1" \
    MORVAT_API_ORIGIN="http://bad.example" MORVAT_WEB_ORIGIN="http://bad.example" \
    MORVAT_TEST_PRINT_WINDOW_ERROR="no print window" \
    QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$p2" \
    QTWEBENGINE_CHROMIUM_FLAGS="--remote-debugging-port=$p3" \
    "$bin" >"$tmp/out.log" 2>&1 &
pid=$!

# Started when its window's page storage exists under the standard app folder.
for _ in $(seq 1 200); do
  [ -d "$tmp/data/com.morvat.pos/webview" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/out.log" >&2; fail "the release program ended early"; }
  sleep 0.1
done
[ -d "$tmp/data/com.morvat.pos" ] || fail "the release program did not use the standard app folder"
sleep 2
kill -0 "$pid" 2>/dev/null || { cat "$tmp/out.log" >&2; fail "the release program ended"; }
[ -e "$tmp/test-app" ] && fail "the release program took its app folder from the environment"
for p in "$p1" "$p2" "$p3"; do
  port_open "$p" && fail "a DevTools port is open on $p"
done
grep -q "configuration error" "$tmp/out.log" && fail "the release program read origins from the environment"
echo "release program: no test hooks"
