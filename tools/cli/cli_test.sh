#!/usr/bin/env bash
# The command-line host's contract: output lines and exit statuses.
# Usage: cli_test.sh PATH-TO-morvat-pos-cli
set -uo pipefail
cli=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    fail=1
  fi
}

out=$("$cli" --root "$root" invoke App_State); rc=$?
check "unknown command output" '"Command App_State not found"' "$out"
check "unknown command status" 2 "$rc"
for d in data diagnostics logs; do
  [ -d "$root/$d" ] || { echo "FAIL folder $d not created"; fail=1; }
done

out=$(printf 'nope null\n\nApp_State\n' | "$cli" --root "$root" script); rc=$?
check "script answers" $'err "Command nope not found"\nerr "Command App_State not found"' "$out"
check "script status" 0 "$rc"

"$cli" --root "$root" >/dev/null 2>&1; check "usage status" 64 "$?"

exit $fail
