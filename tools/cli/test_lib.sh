# Shared by the command-line host's test scripts (sourced): a fresh app folder removed at exit,
# and check NAME EXPECTED ACTUAL, which reports a mismatch and marks the run failed.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
check() {
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    fail=1
  fi
}
