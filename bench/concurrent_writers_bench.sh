#!/usr/bin/env bash
# Benchmark: records per second when several instances of the program log into one RESULTS.TXT at
# once, each from a redirected input of N values in the same folder, as users sharing a folder
# do. Every record is on the disk before its instance reads the next value, so on a local disk
# the figure is how well the instances' flushes overlap. Each round starts W instances together
# for every W given and waits for all of them; the file must then hold every record (four lines
# each), or the benchmark fails. With --also, another build runs the same round right after, and
# the ratio is taken round by round. Target: at least 2x the build from before at 16 writers on a
# local disk, and 1 writer unchanged.
#
# Usage: concurrent_writers_bench.sh [--build DIR] [--also DIR] [--writers "1 16"] [--records N]
#          [--rounds R] [FOLDER]
#        FOLDER defaults to the checkout's build folder (a local disk).
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build/bench"
also=""
writers="1 16"
records=100
rounds=7
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --also) also="$(cd "$2" && pwd)/zandrel"; shift 2 ;;
    --writers) writers="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    *) break ;;
  esac
done
program="$(cd "$build" && pwd)/zandrel"
source "$here/round_timing.sh"

# Microseconds for `count` instances of `binary` to log `records` values each into one file.
run_writers() {
  local binary="$1" folder="$2" count="$3" pids=() start lines
  rm -f "$folder/RESULTS.TXT"
  start=$(now)
  for _ in $(seq "$count"); do
    (cd "$folder" && { "$binary" <input.txt >/dev/null 2>&1 || [ $? -eq 1 ]; }) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  echo $(($(now) - start))
  lines=$(wc -l <"$folder/RESULTS.TXT")
  if [ "$lines" -ne $((4 * count * records)) ]; then
    echo "concurrent_writers_bench: $binary with $count writers left $lines lines, not $((4 * count * records))" >&2
    exit 1
  fi
}

rate() { awk -v n="$1" -v us="$2" 'BEGIN { printf "%.0f", n * 1e6 / us }'; }

parent="${1:-$here/../build}"
folder="$(mktemp -d "$parent/concurrent_writers_bench.XXXXXX")"
trap 'rm -rf "$folder"' EXIT
values_input "$folder/input.txt" "$records"
for count in $writers; do
  per_round=""
  for _ in $(seq "$rounds"); do
    mine=$(rate $((count * records)) "$(run_writers "$program" "$folder" "$count")")
    other=0
    [ -z "$also" ] || other=$(rate $((count * records)) "$(run_writers "$also" "$folder" "$count")")
    per_round+="$mine $other"$'\n'
  done
  per_round="${per_round%$'\n'}"
  printf '%s, %d writers x %d records, %d rounds (min / median / max):\n' "$folder" "$count" "$records" "$rounds"
  printf '  %s: %s records/s\n' "$program" "$(awk '{ print $1 }' <<<"$per_round" | spread %.0f ' / ')"
  [ -n "$also" ] || continue
  printf '  %s: %s records/s\n' "$also" "$(awk '{ print $2 }' <<<"$per_round" | spread %.0f ' / ')"
  printf '  this build / the other, round by round: %s x\n' "$(awk '{ print $1 / $2 }' <<<"$per_round" | spread %.2f ' / ')"
done
