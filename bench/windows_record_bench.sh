#!/usr/bin/env bash
# Benchmark, Windows build under wine: the marginal cost of one logged record, zandrel.exe logging
# from redirected input against windows_record_loop.exe, a loop that makes only the calls a record
# needs (open, lock, size, read the tail, write, flush, close). Each side is timed for N and for
# 2N records and the difference taken, so that wine's start-up cancels; every round runs the four
# commands in turn, and the figures are the minimum, median and maximum over the rounds.
# Target: zandrel.exe at most 1.5x the loop.
#
# Usage: windows_record_bench.sh [--build DIR] [--records N] [--loop-records N] [--rounds R]
#                                [--cpu LIST] [FOLDER]
#   DIR: the Windows build (zandrel.exe, windows_record_loop.exe; -DZANDREL_BENCH=ON), by default
#   the checkout's build/windows; FOLDER (default /dev/shm) holds the files; --cpu pins every timed
#   command (taskset -c). Uses WINEPREFIX when set, else a fresh prefix of its own.
set -euo pipefail
shopt -s inherit_errexit  # a failed run inside $(...) ends the benchmark
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build/windows"
records=500
loop_records=1000
rounds=9
pin=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --records) records="$2"; shift 2 ;;
    --loop-records) loop_records="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    *) break ;;
  esac
done
build="$(cd "$build" && pwd)"
parent="${1:-/dev/shm}"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix="$(mktemp -d)"
  export WINEPREFIX="$own_prefix"
  wineboot -i >/dev/null 2>&1
fi
folder="$(mktemp -d "$parent/windows_record_bench.XXXXXX")"
end() {
  rm -rf "$folder"
  if [ -n "$own_prefix" ]; then wineserver -k 2>/dev/null || true; rm -rf "$own_prefix"; fi
}
trap end EXIT
wineserver -p 2>/dev/null || true  # one server for every run: its start-up stays out of the timings

source "$(dirname "${BASH_SOURCE[0]}")/round_timing.sh"
for n in "$records" $((2 * records)); do values_input "$folder/input-$n.txt" "$n"; done

run_program() {
  rm -f "$folder/RESULTS.TXT"
  (cd "$folder" && { "${pin[@]}" wine "$build/zandrel.exe" <"input-$1.txt" >/dev/null 2>&1 || [ $? -eq 1 ]; })
  local logged
  logged=$(grep -c "Actual NRPN Value" "$folder/RESULTS.TXT")
  [ "$logged" -eq "$1" ] || { echo "zandrel.exe logged $logged records, not $1" >&2; return 1; }
}
run_loop() { (cd "$folder" && "${pin[@]}" wine "$build/windows_record_loop.exe" "$1" LOOP.TXT); }

run_program "$records"; run_loop "$loop_records"  # untimed: wine maps its files once
per_round=""
for _ in $(seq "$rounds"); do
  p1=$(timed run_program "$records"); l1=$(timed run_loop "$loop_records")
  p2=$(timed run_program $((2 * records))); l2=$(timed run_loop $((2 * loop_records)))
  per_round+="$(awk -v p1="$p1" -v p2="$p2" -v l1="$l1" -v l2="$l2" -v n="$records" -v m="$loop_records" \
    'BEGIN { p = (p2 - p1) / n; l = (l2 - l1) / m; printf "%.2f %.2f %.4f", p, l, p / l }')"$'\n'
  printf 'round: zandrel.exe %d / %d us, the loop %d / %d us\n' "$p1" "$p2" "$l1" "$l2"
done
per_round="${per_round%$'\n'}"
printf '%s under wine, zandrel.exe %d against %d records, the loop %d against %d, %d rounds%s\n' \
  "$parent" "$records" $((2 * records)) "$loop_records" $((2 * loop_records)) "$rounds" \
  "${pin:+, pinned to cpu ${pin[2]:-}}"
printf '  per record (min / median / max): zandrel.exe %s us\n' "$(awk '{ print $1 }' <<<"$per_round" | spread %.1f ' / ')"
printf '                                   the loop %s us\n' "$(awk '{ print $2 }' <<<"$per_round" | spread %.1f ' / ')"
printf '  zandrel.exe / the loop, round by round: %s x\n' \
  "$(awk '{ print $3 }' <<<"$per_round" | spread %.2f ' / ')"
echo "target: at most 1.5x"
