#!/usr/bin/env bash
# The test gate under load: the whole Linux suite (a normal build) and the sanitizer suite, N times
# in a row, while a CPU hog keeps every core busy. Reports each failing test by name and run, then
# a summary; exits 1 if any run failed.
#
# Usage: bench/soak.sh [N]   (N runs of each suite, default 20)
#   ZANDREL_SOAK_JOBS   ctest's parallel jobs (default: the number of cores)
#   ZANDREL_SOAK_HOGS   busy loops (default: one for each core)
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20}"
cores="$(nproc)"
jobs="${ZANDREL_SOAK_JOBS:-$cores}"
hog_count="${ZANDREL_SOAK_HOGS:-$cores}"
case "$runs" in '' | *[!0-9]*) echo "usage: $0 [N]" >&2; exit 2 ;; esac

build="$root/build/soak"
sanitize="$root/build/soak-sanitize"
logs="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-soak.XXXXXX")"

hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null; done
  hogs=()
}
trap 'stop_hogs; exit 130' INT TERM
trap 'stop_hogs' EXIT

echo "=== building the suites (before the load)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_TESTS=ON -DZANDREL_BENCH=OFF >/dev/null &&
  cmake --build "$build" -j"$jobs" >"$logs/build.log" 2>&1 ||
  { echo "the build failed; see $logs/build.log"; exit 1; }
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DZANDREL_SANITIZE=ON -DZANDREL_TESTS=ON \
  -DZANDREL_BENCH=OFF >/dev/null &&
  cmake --build "$sanitize" -j"$jobs" >"$logs/build-sanitize.log" 2>&1 ||
  { echo "the sanitizer build failed; see $logs/build-sanitize.log"; exit 1; }

echo "=== $hog_count busy loops on $cores cores"
for _ in $(seq "$hog_count"); do
  yes >/dev/null &
  hogs+=($!)
done

# One run of one suite; the names of its failing tests go to stdout, "suite run: name" each.
declare -A failures_by_test=()
failed_runs=0
run_suite() {
  local name="$1" dir="$2" run="$3"
  shift 3  # the rest: ctest's own arguments
  local log="$logs/$name-$run.log"
  local started=$SECONDS
  (cd "$dir" && ctest -j"$jobs" --output-on-failure "$@") >"$log" 2>&1
  local status=$?
  local failed
  failed="$(sed -n 's/^[[:space:]]*[0-9]\+ - \(.*\) (\(Failed\|Timeout\|SEGFAULT\|Subprocess aborted\|Child aborted\|Exception\|Not Run\).*$/\1 (\2)/p' "$log")"
  local summary
  summary="$(grep -m 1 'tests passed' "$log")"
  printf '%-9s run %3d: %s (%d s)\n' "$name" "$run" "${summary:-no summary}" $((SECONDS - started))
  if [ $status -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    [ -n "$failed" ] || failed="(ctest failed without naming a test; see $log)"
    while IFS= read -r test; do
      echo "  FAILED $name run $run: $test"
      failures_by_test["$name: $test"]=$((${failures_by_test["$name: $test"]:-0} + 1))
    done <<<"$failed"
  fi
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for run in $(seq "$runs"); do
  run_suite linux "$build" "$run"
  run_suite sanitize "$sanitize" "$run" -LE no_sanitize
done
stop_hogs

echo "=== summary: $runs runs of each suite under $hog_count busy loops, $failed_runs runs failed"
if [ ${#failures_by_test[@]} -eq 0 ]; then
  echo "no test failed"
  rm -rf "$logs"
  exit 0
fi
for test in "${!failures_by_test[@]}"; do
  printf '%3d x %s\n' "${failures_by_test[$test]}" "$test"
done | sort -rn
echo "logs in $logs"
exit 1
