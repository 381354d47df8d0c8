#!/usr/bin/env bash
# Benchmark: the marginal cost of one logged record, the program logging from redirected input
# against the least work that puts a record on the disk (record_loop_reference: open, write the
# same 77 bytes, fdatasync, close). Each side is timed for N and for 2N records and the
# difference taken, so that start-up cancels; the figure is the loop's marginal time over the
# program's (1.0x: as fast as the loop). Targets: at least 0.9x on a local disk, 0.8x on tmpfs.
#
# Usage: results_log_bench.sh [--build DIR] [--records N] [--rounds R] [FOLDER...]
#          times the pairs itself (rounds alternate program and loop) and prints the figures;
#          FOLDER defaults to the checkout's build folder (a local disk) and /dev/shm.
#        results_log_bench.sh [--build DIR] prepare FOLDER N
#        results_log_bench.sh [--build DIR] program FOLDER N   one run of each side, for a timer
#        results_log_bench.sh [--build DIR] loop FOLDER N      that pairs whole commands
#        results_log_bench.sh [--build DIR] calls FOLDER N     (calls: the program's system calls
#                                                              alone, record_loop_reference --program-calls)
# The program's runs end with exit status 1: their input runs out at the value prompt.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build/bench"
records=4000
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) break ;;
  esac
done
program="$build/zandrel"
reference="$build/record_loop_reference"

# N values on the data entry screen, all of them different; the input then ends.
prepare() {
  local folder="$1" n="$2"
  mkdir -p "$folder"
  { echo d; seq -8192 $((n - 8193)); } >"$folder/input-$n.txt"
}

run_program() {
  local folder="$1" n="$2"
  cd "$folder" && rm -f RESULTS.TXT && { "$program" <"input-$n.txt" >/dev/null 2>&1 || [ $? -eq 1 ]; }
}

run_loop() { "$reference" "$2" "$1/LOOP.TXT"; }
run_calls() { "$reference" --program-calls "$2" "$1/CALLS.TXT"; }

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Median microseconds of `rounds` runs of each of the four commands, taken in turn.
measure() {
  local folder="$1" n="$2" start
  local -a p1 p2 l1 l2 c1 c2
  for _ in $(seq "$rounds"); do
    start=$(now); run_program "$folder" "$n"; p1+=($(($(now) - start)))
    start=$(now); run_loop "$folder" "$n"; l1+=($(($(now) - start)))
    start=$(now); run_calls "$folder" "$n"; c1+=($(($(now) - start)))
    start=$(now); run_program "$folder" $((2 * n)); p2+=($(($(now) - start)))
    start=$(now); run_loop "$folder" $((2 * n)); l2+=($(($(now) - start)))
    start=$(now); run_calls "$folder" $((2 * n)); c2+=($(($(now) - start)))
  done
  local mp1 mp2 ml1 ml2 mc1 mc2
  mp1=$(printf '%s\n' "${p1[@]}" | median); mp2=$(printf '%s\n' "${p2[@]}" | median)
  ml1=$(printf '%s\n' "${l1[@]}" | median); ml2=$(printf '%s\n' "${l2[@]}" | median)
  mc1=$(printf '%s\n' "${c1[@]}" | median); mc2=$(printf '%s\n' "${c2[@]}" | median)
  awk -v n="$n" -v mp1="$mp1" -v mp2="$mp2" -v ml1="$ml1" -v ml2="$ml2" -v mc1="$mc1" -v mc2="$mc2" \
    -v where="$folder" 'BEGIN {
    p = (mp2 - mp1) / n; l = (ml2 - ml1) / n; c = (mc2 - mc1) / n
    printf "%s, %d and %d records, median of each:\n", where, n, 2 * n
    printf "  program %.0f / %.0f us, loop %.0f / %.0f us, its calls alone %.0f / %.0f us\n", mp1, mp2, ml1, ml2, mc1, mc2
    printf "  per record: program %.2f us, loop %.2f us, ratio %.2fx", p, l, l / p
    printf " (the calls alone %.2f us, %.2fx)\n", c, l / c
  }'
}

case "${1:-}" in
  prepare) prepare "$2" "$3"; prepare "$2" $((2 * $3)); exit 0 ;;
  program) run_program "$2" "$3"; exit 0 ;;
  loop) run_loop "$2" "$3"; exit 0 ;;
  calls) run_calls "$2" "$3"; exit 0 ;;
esac

folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=("$build" /dev/shm)
for parent in "${folders[@]}"; do
  folder="$(mktemp -d "$parent/results_log_bench.XXXXXX")"
  prepare "$folder" "$records"
  prepare "$folder" $((2 * records))
  measure "$folder" "$records"
  rm -rf "$folder"
done
echo "targets: at least 0.9x on a local disk, 0.8x on tmpfs"
