# Sourced by the benchmark scripts: options shared by both.
#   --cores LIST  run the benchmark (and every process it starts) on these cores (taskset -c)
#   --load N      a fixed background load on the same cores: stress-ng --cpu N (default cores 6,7)
# Leaves the remaining arguments in BENCH_ARGS and the command prefix in BENCH_PIN.
BENCH_ARGS=()
bench_cores=""
bench_load=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) bench_cores="$2"; shift 2 ;;
    --load) bench_load="$2"; shift 2 ;;
    *) BENCH_ARGS+=("$1"); shift ;;
  esac
done
if [ "$bench_load" -gt 0 ] && [ -z "$bench_cores" ]; then bench_cores="6,7"; fi
BENCH_PIN=()
if [ -n "$bench_cores" ]; then BENCH_PIN=(taskset -c "$bench_cores"); fi
export MORVAT_BENCH_CONDITIONS="cores ${bench_cores:-all}, background load ${bench_load} x stress-ng --cpu"
# Not with exec after it: the trap stops the load when the script ends.
bench_start_load() {
  [ "$bench_load" -gt 0 ] || return 0
  taskset -c "$bench_cores" stress-ng --cpu "$bench_load" --quiet &
  bench_load_pid=$!
  trap 'kill "$bench_load_pid" 2>/dev/null || true' EXIT
  sleep 2  # the load average starts to show it
}
