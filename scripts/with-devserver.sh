#!/usr/bin/env bash
# Runs a command against a fresh development back end: starts it on a free loopback port,
# exports MORVAT_TEST_DEVSERVER_ORIGIN (its https origin), MORVAT_TEST_CA_FILE (the CA that
# signed it) and MORVAT_TEST_OTHER_CA_FILE (a CA that did not), runs the command and stops the
# server by its PID. Usage: scripts/with-devserver.sh COMMAND [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
certs="$root/.devserver"
"$root/tools/devserver/scripts/make-certs.sh" "$certs" >/dev/null

out=$(mktemp)
# From the repository, so that node finds tsx in its node_modules; exec keeps the PID.
(cd "$root" && DEVSERVER_PORT=0 DEVSERVER_CERT_DIR="$certs" exec node --import tsx tools/devserver/src/main.ts) >"$out" 2>&1 &
pid=$!
# In the end-to-end suites (MORVAT_E2E_ARTIFACTS set) the session cookie values the back end issued
# are kept for the secret scan before it stops.
save_sessions() {
  [ -n "${MORVAT_E2E_ARTIFACTS:-}" ] && [ -n "${origin:-}" ] || return 0
  mkdir -p "$MORVAT_E2E_ARTIFACTS/known-secrets"
  (cd "$root" && NODE_EXTRA_CA_CERTS="$certs/ca.pem" node -e \
    'fetch(process.argv[1] + "/__test/sessions").then((r) => r.text()).then((t) => process.stdout.write(t))' \
    "$origin") >"$MORVAT_E2E_ARTIFACTS/known-secrets/sessions-$pid.json" || true
}
cleanup() { save_sessions; kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"; }
trap cleanup EXIT

for _ in $(seq 1 100); do
  grep -q '"origin"' "$out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
  sleep 0.1
done
origin=$(sed -n 's/.*"origin":"\([^"]*\)".*/\1/p' "$out" | head -n1)
[ -n "$origin" ] || { echo "with-devserver: the development back end did not start" >&2; cat "$out" >&2; exit 1; }

export MORVAT_TEST_DEVSERVER_ORIGIN="$origin"
export MORVAT_TEST_CA_FILE="$certs/ca.pem"
export MORVAT_TEST_OTHER_CA_FILE="$certs/other-ca.pem"
"$@"
