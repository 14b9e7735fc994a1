#!/usr/bin/env bash
# The print commands through the command-line host: decoding texts, the order of the checks
# (decoding, then NOT_ACTIVATED, then the body; the list's bound before NOT_ACTIVATED), the
# quoted texts, the print window's answers and their warnings, and crash recovery after a job
# was left printing (set with sqlite3 between two runs of the host).
# Usage: print_cli_test.sh PATH-TO-morvat-pos-cli
set -uo pipefail
cli=$1
source "$(dirname "$0")/test_lib.sh"
device=0f8fad5b-d9cb-469f-a165-70867728950e
j() { printf '6f1c2a34-0000-4000-8000-%012d' "$1"; }
# Times are the host's clock: "created_at":T,"updated_at":T when equal, T and U when not.
times() { sed -E 's/"created_at":([0-9]+),"updated_at":\1([,}])/"created_at":T,"updated_at":T\2/g; s/"created_at":[0-9]+,"updated_at":[0-9]+/"created_at":T,"updated_at":U/g'; }
job() {  # job ID KIND SETTLEMENT RECEIPT COPIES PAPER PRINTER STATUS ERROR UPDATED(T|U)
  printf '{"id":"%s","kind":"%s","settlement_id":%s,"receipt_id":%s,"copies":%s,"paper":"%s","printer":%s,"status":"%s","error_code":%s,"created_at":T,"updated_at":%s}' \
    "$@"
}
not_activated='{"code":"NOT_ACTIVATED","message":"this device is not activated yet"}'
invalid() { printf '{"code":"INVALID_INPUT","message":"%s"}' "$1"; }

# --- Not activated: decoding first, the list's bound before NOT_ACTIVATED, recovery answers.
out=$("$cli" --root "$root" script <<EOF
print_enqueue_test {"job_id":"x"}
print_enqueue_test {"job_id":"x","payload":[]}
print_jobs_list {"limit":0}
print_jobs_list {"limit":10}
print_job_cancel {"job_id":""}
print_attempts_unreported
print_recovery_take {"whatever":1}
print_window_ready {"job_id":"x","content_height_mm":42.3}
EOF
)
mapfile -t lines <<<"$out"
check "missing payload" "err $(invalid 'print_enqueue_test: missing field `payload`')" "${lines[0]}"
check "not activated before the body" "err $not_activated" "${lines[1]}"
check "limit bound first" "err $(invalid 'limit must be 1..=500')" "${lines[2]}"
check "list not activated" "err $not_activated" "${lines[3]}"
check "cancel not activated" "err $not_activated" "${lines[4]}"
check "unreported not activated" "err $not_activated" "${lines[5]}"
check "recovery without a store" 'ok {"ambiguous":[],"expired":[],"resumable":[]}' "${lines[6]}"
check "ready without a render" 'err {"code":"NOT_FOUND","message":"no print job is waiting for this render"}' "${lines[7]}"

printf '{"tenant_id":null,"branch_id":"branch-1","branch_code":"B1","device_id":"%s","device_kind":"primary","label":"till"}' \
  "$device" >"$root/activation.json"
printf '{"printer_name":"Till","paper":"58","drawer_pulse":true,"autostart":false,"kiosk":false,"language":"ar"}' >"$root/settings.json"

# --- One test print: the eleven members, queued, created_at = updated_at.
out=$("$cli" --root "$root" invoke print_enqueue_test "{\"job_id\":\"$(j 1)\",\"payload\":{}}"); rc=$?
check "test print" "$(job "$(j 1)" test null null 1 58 '"Till"' queued null T) 0" "$(times <<<"$out") $rc"

# --- First run: jobs of every kind, refusals with their texts.
big=$(printf '%*s' 1000 '' | tr ' ' 'x')
out=$("$cli" --root "$root" script <<EOF
print_enqueue_auto {"job_id":"$(j 2)","settlement_id":"s-2","copies":2,"context":{"orders":[{"lines":[]}],"n":2}}
print_enqueue_auto {"job_id":"$(j 9)","settlement_id":"s-2","copies":9,"context":{}}
print_enqueue_manual {"job_id":"$(j 3)","receipt_id":"r-3","copies":1,"payload":{"receipt":3}}
print_enqueue_auto {"job_id":"$(j 4)","settlement_id":"s-4","copies":1,"context":{}}
print_attach_receipt {"job_id":"$(j 4)","receipt_id":"r-4","payload":{},"open_drawer":true}
print_attach_receipt {"job_id":"$(j 4)","receipt_id":"r-4","payload":{},"open_drawer":true}
print_job_cancel {"job_id":"$(j 4)"}
print_job_cancel {"job_id":"$(j 4)"}
print_enqueue_manual {"job_id":"$(j 3)","receipt_id":"r","copies":1,"payload":{}}
print_enqueue_test {"job_id":"$(j 5)","payload":{},"extra":1}
print_attach_receipt {"job_id":"$(j 2)","receipt_id":"r","payload":{},"open_drawer":1}
print_jobs_list [2]
print_job_get {"job_id":"$(j 404)"}
print_attempt_mark {"job_id":"$(j 3)","result":{"acknowledged":null}}
print_window_failed {"job_id":"$(j 3)","reason":"$big"}
print_window_raster {"job_id":"$(j 3)","copies":[{"width":10,"height":2,"data":"/////w=="}]}
print_window_raster {"job_id":"$(j 3)","copies":[{"width":384,"height":1,"data":"AA\nA"}]}
EOF
)
out=$(times <<<"$out")
mapfile -t lines <<<"$out"
check "line count" 17 "${#lines[@]}"
auto2=$(job "$(j 2)" auto '"s-2"' null 2 58 '"Till"' awaiting_receipt null T)
check "auto created" "ok {\"job\":$auto2,\"created\":true}" "${lines[0]}"
check "auto answered again" "ok {\"job\":$auto2,\"created\":false}" "${lines[1]}"
check "manual" "ok $(job "$(j 3)" manual null '"r-3"' 1 58 '"Till"' queued null T)" "${lines[2]}"
check "attach" "ok $(job "$(j 4)" auto '"s-4"' '"r-4"' 1 58 '"Till"' queued null U)" "${lines[4]}"
check "attach twice" "err {\"code\":\"PRINT_JOB_ILLEGAL_TRANSITION\",\"message\":\"print job $(j 4) cannot attach a receipt while queued\"}" "${lines[5]}"
check "cancel" "ok $(job "$(j 4)" auto '"s-4"' '"r-4"' 1 58 '"Till"' cancelled null U)" "${lines[6]}"
check "cancel twice" "err {\"code\":\"PRINT_JOB_ILLEGAL_TRANSITION\",\"message\":\"print job $(j 4) cannot be cancelled while cancelled\"}" "${lines[7]}"
check "manual id taken" 'err {"code":"STORE_SQLITE","message":"local database error: UNIQUE constraint failed: print_jobs.id"}' "${lines[8]}"
check "unknown member" "err $(invalid 'print_enqueue_test: unknown field `extra`, expected `job_id` or `payload`')" "${lines[9]}"
check "wrong type" "err $(invalid 'print_attach_receipt: invalid type: integer `1`, expected a boolean')" "${lines[10]}"
case "${lines[11]}" in
  "ok [{\"id\":\"$(j 4)\","*"{\"id\":\"$(j 3)\","*) ;;
  *) echo "FAIL list newest first: ${lines[11]}"; fail=1 ;;
esac
check "get unknown" "ok null" "${lines[12]}"
check "mark before an attempt" "err {\"code\":\"PRINT_JOB_ILLEGAL_TRANSITION\",\"message\":\"print job $(j 3) cannot be reported while queued\"}" "${lines[13]}"
check "failed without a render" 'err {"code":"NOT_FOUND","message":"no print job is waiting for this render"}' "${lines[14]}"
check "raster for a job of one copy" "err $(invalid 'invalid input: raster width 10 does not match the 58 mm slip (384 dots)')" "${lines[15]}"
check "raster with a line break" "err $(invalid 'raster data is not base64: Invalid symbol 10, offset 2.')" "${lines[16]}"

log="$root/logs/morvat-pos.log"
grep -q "\"target\":\"morvat_pos::commands::print\",\"msg\":\"print window could not render job $(j 3): $(printf '%*s' 300 '' | tr ' ' 'x')\"" "$log" \
  || { echo "FAIL the failure warning carries the reason cut to 300 characters"; fail=1; }
grep -q "\"target\":\"morvat_pos::commands::print_raster\",\"msg\":\"raster for job $(j 3) refused: invalid input: raster width 10" "$log" \
  || { echo "FAIL raster refusal warning"; fail=1; }

# --- The program stops while job 3 is printing.
sqlite3 "$root/data/pos-$device.sqlite3" "UPDATE print_jobs SET status = 'printing' WHERE id = '$(j 3)'" \
  || { echo "FAIL sqlite3"; exit 1; }

out=$("$cli" --root "$root" script <<EOF
print_recovery_take
print_attempts_unreported {}
print_recovery_take
print_recovery_take
print_attempt_mark {"job_id":"$(j 3)","result":"retry_later"}
print_attempt_mark {"job_id":"$(j 3)","result":"terminal"}
print_attempts_unreported
EOF
)
out=$(times <<<"$out")
mapfile -t lines <<<"$out"
resumable="[{\"job\":$auto2,\"context\":{\"orders\":[{\"lines\":[]}],\"n\":2}}]"
check "ambiguous once" "ok {\"ambiguous\":[$(job "$(j 3)" manual null '"r-3"' 1 58 '"Till"' ambiguous null U)],\"expired\":[],\"resumable\":$resumable}" "${lines[0]}"
check "attempt failed" "ok [{\"job_id\":\"$(j 3)\",\"receipt_id\":\"r-3\",\"outcome\":\"failed\"}]" "${lines[1]}"
check "second take" "ok {\"ambiguous\":[],\"expired\":[],\"resumable\":$resumable}" "${lines[2]}"
check "third take" "ok {\"ambiguous\":[],\"expired\":[],\"resumable\":$resumable}" "${lines[3]}"
check "retry later" "ok null" "${lines[4]}"
check "terminal" "ok null" "${lines[5]}"
check "reported" "ok []" "${lines[6]}"

exit $fail
