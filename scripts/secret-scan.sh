#!/usr/bin/env bash
# Scans what the end-to-end suites left in build/e2e-artifacts/ (each run's logs/ with its
# rotated files, its diagnostics/ reports and its standard error; tests/e2e/harness.ts copies
# them there) for secrets: the development back end's owner password, every session cookie value
# it issued (known-secrets/, left by its /__test/sessions hook), any secret a test left in
# known-secrets/*.txt, and secret JSON members that are not "[REDACTED]".
# Usage: scripts/secret-scan.sh [ARTIFACTS_DIR]   (exit 1 on a hit)
set -euo pipefail
cd "$(dirname "$0")/.."
artifacts=${1:-build/e2e-artifacts}
scan=${MORVAT_SECRET_SCAN_BIN:-build/bin/morvat-secret-scan}
[ -d "$artifacts/runs" ] || { echo "secret-scan: no runs in $artifacts (run the end-to-end suites first)"; exit 1; }
args=(--seed tools/devserver/src/fixture/seed.json)
shopt -s nullglob
for f in "$artifacts"/known-secrets/*; do args+=(--secret-file "$f"); done
[ ${#args[@]} -gt 2 ] || { echo "secret-scan: no session values were recorded in $artifacts/known-secrets"; exit 1; }
exec "$scan" "${args[@]}" "$artifacts/runs"
