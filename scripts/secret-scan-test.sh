#!/usr/bin/env bash
# The secret scan's self-test: a clean fake run passes; a session value, the owner's password,
# a PIN member or a planted key in a rotated log, a report or standard error each fail it.
# Usage: scripts/secret-scan-test.sh path/to/morvat-secret-scan
set -uo pipefail
scan=${1:?morvat-secret-scan}
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
session=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
failures=0

fresh() {
  rm -rf "$work/a"
  mkdir -p "$work/a/known-secrets" "$work/a/runs/suite-1-1/logs" "$work/a/runs/suite-1-1/diagnostics"
  printf '{"issued":["%s"]}' "$session" > "$work/a/known-secrets/sessions-1.json"
  printf '{"level":"INFO","msg":"signed in","cookie":"[REDACTED]"}\n{"level":"INFO","msg":"pin typed","pin":"[REDACTED]"}\n' \
    > "$work/a/runs/suite-1-1/logs/morvat-pos.log"
  printf '{\n  "settings": {\n    "printer": null\n  },\n  "secret": "[REDACTED]"\n}' \
    > "$work/a/runs/suite-1-1/diagnostics/morvat-diagnostics-1.json"
  printf 'qt: a warning\n' > "$work/a/runs/suite-1-1/stderr.txt"
}

expect() {  # expect STATUS WHAT
  local out rc
  out=$(MORVAT_SECRET_SCAN_BIN="$scan" "$root/scripts/secret-scan.sh" "$work/a" 2>&1); rc=$?
  if [ "$rc" -ne "$1" ]; then
    echo "FAIL: $2: exit $rc, expected $1"; echo "$out"; failures=$((failures + 1))
  elif grep -q "$session\|morvat-dev-pass" <<<"$out"; then
    echo "FAIL: $2: the scan printed the secret"; failures=$((failures + 1))
  else
    echo "ok: $2"
  fi
}

fresh; expect 0 "a clean run passes"
fresh; echo "{\"msg\":\"cookie tovrel_session=$session\"}" > "$work/a/runs/suite-1-1/logs/morvat-pos.log.1"
expect 1 "a session value in a rotated log"
fresh; echo "login with morvat-dev-pass" >> "$work/a/runs/suite-1-1/stderr.txt"
expect 1 "the owner's password on standard error"
fresh; echo '{"level":"INFO","args":{"staff_pin":"1234"}}' >> "$work/a/runs/suite-1-1/logs/morvat-pos.log"
expect 1 "a PIN member in a log line"
fresh; printf '{\n  "update": {\n    "private_key": "abc"\n  }\n}' > "$work/a/runs/suite-1-1/diagnostics/morvat-diagnostics-2.json"
expect 1 "a key member in a report"
fresh; echo "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3" > "$work/a/known-secrets/update-key.txt"
echo "signing with RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3" >> "$work/a/runs/suite-1-1/stderr.txt"
expect 1 "a secret a test left in known-secrets/*.txt"
fresh; rm "$work/a/known-secrets/sessions-1.json"
expect 1 "no recorded session values: the scan refuses to pass blind"

[ "$failures" -eq 0 ] || exit 1
