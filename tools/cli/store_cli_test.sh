#!/usr/bin/env bash
# The store commands through the command-line host on an activated app folder: one sale
# enqueued, claimed, accepted, listed and read; the sequence continues after a restart.
# Usage: store_cli_test.sh PATH-TO-morvat-pos-cli
set -uo pipefail
cli=$1
source "$(dirname "$0")/test_lib.sh"
device=0f8fad5b-d9cb-469f-a165-70867728950e
printf '{"tenant_id":null,"branch_id":"branch-1","branch_code":"B1","device_id":"%s","device_kind":"primary","label":"till"}' \
  "$device" >"$root/activation.json"
input() {  # input ID
  printf '{"command_id":"%s","command_type":"order.add_line","schema_version":1,"branch_id":"branch-1","device_id":"%s","aggregate_id":null,"occurred_at":"2026-12-17T01:00:00Z","payload":{"line":"%s"},"wire_bytes":120}' \
    "$1" "$device" "$1"
}
item() {  # item ID SEQ STATUS ATTEMPTS LAST_ERROR RESULT_CODE CLAIMED_AT
  printf '{"command_id":"%s","command_type":"order.add_line","schema_version":1,"branch_id":"branch-1","device_id":"%s","aggregate_id":null,"occurred_at":"2026-12-17T01:00:00Z","payload":{"line":"%s"},"status":"%s","attempts":%s,"last_error":%s,"result_code":%s,"seq":%s,"claimed_at":%s,"resolution":null}' \
    "$1" "$device" "$1" "$3" "$4" "$5" "$6" "$2" "$7"
}

script=$(printf '%s\n' \
  "store_outbox_enqueue_batch {\"inputs\":[$(input c1),$(input c2)]}" \
  'store_outbox_claim {"branch_id":"branch-1","max_items":1,"max_bytes":49152,"now":1700000000000}' \
  'store_outbox_update {"command_id":"c1","patch":{"status":"accepted","result_code":"OK","last_error":null}}' \
  'store_outbox_list {"branch_id":"branch-1"}' \
  'store_outbox_get {"command_id":"c1"}' \
  'store_outbox_get {"command_id":"nope"}' \
  'store_meta_get {"key":"outbox:last_seq"}' \
  'store_backup')
out=$("$cli" --root "$root" script <<<"$script")
mapfile -t lines <<<"$out"
check "line count" 8 "${#lines[@]}"
seq1=$(grep -o '"seq":[0-9]*' <<<"${lines[0]}" | head -1 | cut -d: -f2)
[ -n "$seq1" ] || { echo "FAIL enqueue answer: ${lines[0]}"; exit 1; }
seq2=$((seq1 + 1))
check "enqueue" "ok [$(item c1 "$seq1" pending 0 null null null),$(item c2 "$seq2" pending 0 null null null)]" "${lines[0]}"
check "claim" "ok [$(item c1 "$seq1" syncing 1 null null 1700000000000)]" "${lines[1]}"
check "update" "ok null" "${lines[2]}"
check "list" "ok [$(item c1 "$seq1" accepted 1 null '"OK"' 1700000000000),$(item c2 "$seq2" pending 0 null null null)]" "${lines[3]}"
check "get" "ok $(item c1 "$seq1" accepted 1 null '"OK"' 1700000000000)" "${lines[4]}"
check "get unknown" "ok null" "${lines[5]}"
check "last seq" "ok $seq2" "${lines[6]}"
check "backup" "ok null" "${lines[7]}"
ls "$root"/data/backups/pos-$device.*.manual.sqlite3 >/dev/null 2>&1 || { echo "FAIL no manual backup"; fail=1; }

# A restart of the host: the counter continues.
out=$("$cli" --root "$root" invoke store_outbox_enqueue_batch "{\"inputs\":[$(input c3)]}")
seq3=$(sed -nE 's/.*"seq":([0-9]+),.*/\1/p' <<<"$out")
if [ -z "$seq3" ] || [ "$seq3" -le "$seq2" ]; then echo "FAIL seq after restart: $out"; fail=1; fi
out=$("$cli" --root "$root" invoke store_meta_get '{"key":"outbox:last_seq"}')
check "last seq after restart" "$seq3" "$out"

# Refusals store nothing.
out=$("$cli" --root "$root" invoke store_outbox_enqueue_batch "{\"inputs\":[$(input c4),$(input c5 | sed 's/branch-1/branch-2/')]}"); rc=$?
check "foreign branch" '{"code":"BRANCH_MISMATCH","message":"branch branch-2 does not match the activated branch"} 2' "$out $rc"
out=$("$cli" --root "$root" invoke store_outbox_get '{"command_id":"c4"}')
check "nothing of a refused batch" "null" "$out"
out=$("$cli" --root "$root" invoke store_outbox_enqueue_batch null)
check "enqueue needs an object" '{"code":"INVALID_INPUT","message":"store_outbox_enqueue_batch: arguments must be an object"}' "$out"

# Without an activation every store command answers NOT_ACTIVATED.
rm "$root/activation.json"
out=$("$cli" --root "$root" invoke store_meta_get '{"key":"x"}')
check "not activated" '{"code":"NOT_ACTIVATED","message":"this device is not activated yet"}' "$out"

exit $fail
