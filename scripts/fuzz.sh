#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz (preset `fuzz`, binaries in build-fuzz/bin).
#
#   scripts/fuzz.sh ci                  build, replay every committed corpus (-runs=0), then
#                                       fuzz 60 s in all, spread over the targets
#   scripts/fuzz.sh run TARGET SECONDS  fuzz one target (-max_len=65536); new inputs go to
#                                       build-fuzz/corpus/TARGET, the committed seeds stay as
#                                       they are; prints executions, coverage and corpus size
#
# A failure leaves its input in build-fuzz/artifacts/ and exits 1. A failing input is a fault:
# mend it and add the input to tests/fuzz/corpus/TARGET/ so every replay checks it again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
targets=(json args api_request set_cookie http_date raster_base64 activation_json settings_json)

build() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
}

# fuzz TARGET [libFuzzer options...]: one run over a scratch corpus and the committed seeds.
fuzz() {
  local t=$1; shift
  local dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="tests/fuzz/$t.dict")
  mkdir -p "build-fuzz/corpus/$t" build-fuzz/artifacts
  "build-fuzz/bin/${t}_fuzz" -max_len=65536 -artifact_prefix="build-fuzz/artifacts/$t-" \
    "${dict[@]}" "$@" "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t"
}

# The figures of a run from libFuzzer's last status line ("#N DONE cov: C ft: F corp: K/S").
figures() {
  grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$1" | tail -1 |
    sed -E 's/^#([0-9]+).*cov: ([0-9]+).*corp: ([0-9]+)\/([0-9a-zA-Z]+).*/executions \1, coverage \2, corpus \3 (\4)/'
}

case "${1:-}" in
  ci)
    build
    echo "== fuzz: replay the committed corpora"
    for t in "${targets[@]}"; do
      log=build-fuzz/replay-$t.log
      if ! "build-fuzz/bin/${t}_fuzz" -runs=0 "tests/fuzz/corpus/$t" >"$log" 2>&1; then
        cat "$log"; echo "fuzz: $t failed on its committed corpus"; exit 1
      fi
      echo "$t: $(ls "tests/fuzz/corpus/$t" | wc -l) inputs replayed"
    done
    echo "== fuzz: 60 s smoke (7 s a target)"
    for t in "${targets[@]}"; do
      log=build-fuzz/smoke-$t.log
      if ! fuzz "$t" -max_total_time=7 -print_final_stats=1 >"$log" 2>&1; then
        tail -60 "$log"; echo "fuzz: $t failed (input in build-fuzz/artifacts/)"; exit 1
      fi
      echo "$t: $(figures "$log")"
    done
    ;;
  run)
    t=${2:?target}; secs=${3:?seconds}
    [ -x "build-fuzz/bin/${t}_fuzz" ] || build
    log=build-fuzz/run-$t.log
    status=0
    fuzz "$t" -max_total_time="$secs" -print_final_stats=1 >"$log" 2>&1 || status=$?
    echo "$t, $secs s: $(figures "$log"), $(ls "build-fuzz/corpus/$t" | wc -l) new inputs kept"
    [ $status -eq 0 ] || { tail -60 "$log"; echo "fuzz: $t failed (input in build-fuzz/artifacts/)"; }
    exit $status
    ;;
  *)
    sed -n '2,12p' "$0"; exit 2
    ;;
esac
