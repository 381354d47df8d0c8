#!/usr/bin/env bash
# Benchmark: the marginal cost of one logged record, the program logging from redirected input
# against its floor, a loop that makes exactly the program's own system calls per record and
# nothing else (record_loop_reference --program-calls: open, lock, size, the check of the name,
# read the last 128 bytes, write, the check again, unlock, flush, close) on the same relative name
# RESULTS.TXT in the same folder, started there as the program is; beside it the same loop on an
# absolute path
# (FOLDER/CALLS.TXT), whose longer path walks made the floor look slower than it is; and, for
# scale, the least work that puts a record on the disk (record_loop_reference: open, write the
# same 77 bytes, fdatasync, close). Each side is timed for N and for 2N records and the difference
# taken, so that start-up cancels. Every round runs all the commands in turn (program, the two
# calls loops, least work, for N, then for 2N), so that drift of the machine meets each side
# alike; each round gives a marginal cost per side and a ratio, and the figures are the minimum,
# median and maximum over the rounds. Target: the same-work loop's cost at least 0.95 of the
# program's (floor / program), on tmpfs and on a local disk.
#
# Usage: results_log_bench.sh [--build DIR] [--also DIR] [--records N] [--rounds R] [--cpu LIST]
#          [FOLDER...]
#          times the rounds itself and prints the figures; FOLDER defaults to the checkout's
#          build folder (a local disk) and /dev/shm; --cpu pins every timed command (taskset -c);
#          --also times another build's program in the same rounds (a build from before a change).
#        results_log_bench.sh [--build DIR] prepare FOLDER N
#        results_log_bench.sh [--build DIR] program FOLDER N   one run of each side, for a timer
#        results_log_bench.sh [--build DIR] loop FOLDER N      that pairs whole commands
#        results_log_bench.sh [--build DIR] calls FOLDER N
#        results_log_bench.sh [--build DIR] calls-absolute FOLDER N
# The program's runs end with exit status 1: their input runs out at the value prompt.
set -euo pipefail
shopt -s inherit_errexit  # a failed run inside $(...) ends the benchmark
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build/bench"
records=4000
rounds=11
pin=()
also=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --also) also="$(cd "$2" && pwd)/zandrel"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    *) break ;;
  esac
done
build="$(cd "$build" && pwd)"
program="$build/zandrel"
reference="$build/record_loop_reference"

source "$(dirname "${BASH_SOURCE[0]}")/round_timing.sh"

prepare() {
  local folder="$1" n="$2"
  mkdir -p "$folder"
  values_input "$folder/input-$n.txt" "$n"
}

run_program() { run_build "$program" "$@"; }
run_also() { run_build "$also" "$@"; }
run_build() {
  local binary="$1" folder="$2" n="$3"
  rm -f "$folder/RESULTS.TXT"
  (cd "$folder" && { "${pin[@]}" "$binary" <"input-$n.txt" >/dev/null 2>&1 || [ $? -eq 1 ]; })
}

run_loop() { "${pin[@]}" "$reference" "$2" "$1/LOOP.TXT"; }
# The program's calls on an absolute path, as this benchmark measured them first.
run_calls_absolute() { "${pin[@]}" "$reference" --program-calls "$2" "$1/CALLS.TXT"; }
# The same work as the program's: RESULTS.TXT by its relative name, in the program's folder.
run_calls() { (cd "$1" && "${pin[@]}" "$reference" --program-calls "$2" RESULTS.TXT); }

# One line per round: the marginal microseconds per record of program, calls, loop, the other
# build (0 without one) and the calls on an absolute path.
rounds_of() {
  local folder="$1" n="$2" p1 c1 l1 b1 p2 c2 l2 b2 a1=0 a2=0
  for _ in $(seq "$rounds"); do
    p1=$(timed run_program "$folder" "$n"); c1=$(timed run_calls "$folder" "$n")
    b1=$(timed run_calls_absolute "$folder" "$n"); l1=$(timed run_loop "$folder" "$n")
    [ -z "$also" ] || a1=$(timed run_also "$folder" "$n")
    p2=$(timed run_program "$folder" $((2 * n))); c2=$(timed run_calls "$folder" $((2 * n)))
    b2=$(timed run_calls_absolute "$folder" $((2 * n))); l2=$(timed run_loop "$folder" $((2 * n)))
    [ -z "$also" ] || a2=$(timed run_also "$folder" $((2 * n)))
    awk -v n="$n" -v p1="$p1" -v p2="$p2" -v c1="$c1" -v c2="$c2" -v l1="$l1" -v l2="$l2" -v a1="$a1" -v a2="$a2" \
      -v b1="$b1" -v b2="$b2" \
      'BEGIN { printf "%.4f %.4f %.4f %.4f %.4f\n", (p2 - p1) / n, (c2 - c1) / n, (l2 - l1) / n, (a2 - a1) / n, (b2 - b1) / n }'
  done
}

measure() {
  local folder="$1" n="$2" per_round
  per_round="$(rounds_of "$folder" "$n")"
  local program calls absolute loop ratio floor_share
  program=$(awk '{ print $1 }' <<<"$per_round" | spread)
  calls=$(awk '{ print $2 }' <<<"$per_round" | spread)
  absolute=$(awk '{ print $5 }' <<<"$per_round" | spread)
  loop=$(awk '{ print $3 }' <<<"$per_round" | spread)
  ratio=$(awk '{ print $1 / $2 }' <<<"$per_round" | spread)
  floor_share=$(awk '{ print $2 / $1 }' <<<"$per_round" | spread)
  printf '%s, %d against %d records, %d rounds%s (min / median / max):\n' "$folder" "$n" $((2 * n)) \
    "$rounds" "${pin:+, pinned to cpu ${pin[2]:-}}"
  printf '  per record: program %s us\n' "$(awk '{ printf "%.2f / %.2f / %.2f", $1, $2, $3 }' <<<"$program")"
  printf '              its system calls alone, RESULTS.TXT in its folder %s us\n' "$(awk '{ printf "%.2f / %.2f / %.2f", $1, $2, $3 }' <<<"$calls")"
  printf '              the same calls on an absolute path %s us\n' "$(awk '{ printf "%.2f / %.2f / %.2f", $1, $2, $3 }' <<<"$absolute")"
  printf '              least-work loop %s us\n' "$(awk '{ printf "%.2f / %.2f / %.2f", $1, $2, $3 }' <<<"$loop")"
  printf '  program / its calls, round by round: %s x\n' "$(awk '{ printf "%.3f / %.3f / %.3f", $1, $2, $3 }' <<<"$ratio")"
  printf '  program / its calls, of the medians: %s x\n' "$(paste <(echo "$program") <(echo "$calls") | awk '{ printf "%.3f", $2 / $5 }')"
  printf '  its calls / program (the floor'"'"'s share), round by round: %s\n' "$(awk '{ printf "%.3f / %.3f / %.3f", $1, $2, $3 }' <<<"$floor_share")"
  printf '  program / the calls on an absolute path, of the medians: %s x\n' "$(paste <(echo "$program") <(echo "$absolute") | awk '{ printf "%.3f", $2 / $5 }')"
  [ -n "$also" ] || return 0
  local other other_ratio
  other=$(awk '{ print $4 }' <<<"$per_round" | spread)
  other_ratio=$(awk '{ print $4 / $2 }' <<<"$per_round" | spread)
  printf '  %s: per record %s us\n' "$also" "$(awk '{ printf "%.2f / %.2f / %.2f", $1, $2, $3 }' <<<"$other")"
  printf '  %s / its calls, round by round: %s x\n' "$also" "$(awk '{ printf "%.3f / %.3f / %.3f", $1, $2, $3 }' <<<"$other_ratio")"
}

case "${1:-}" in
  prepare) prepare "$2" "$3"; prepare "$2" $((2 * $3)); exit 0 ;;
  program) run_program "$2" "$3"; exit 0 ;;
  loop) run_loop "$2" "$3"; exit 0 ;;
  calls) run_calls "$2" "$3"; exit 0 ;;
  calls-absolute) run_calls_absolute "$2" "$3"; exit 0 ;;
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
echo "target: its calls / program at least 0.95 on tmpfs and on a local disk"
