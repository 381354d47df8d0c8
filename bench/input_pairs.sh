#!/usr/bin/env bash
# Whole-command pairs for start-up, idle and redirected input: each pair is a command A and its
# yardstick B, timed in turn (A B A B ...) so that the ratio A/B holds while the machine's speed
# drifts. The fixtures are made in a scratch folder on tmpfs when there is one.
#
#   start    A: the program started with an empty standard input: it draws the menu prompt on
#               standard output and ends at the end of the input
#            B: cat printing the same bytes
#   idle     A: the program sitting at its main menu in a pty for 2 s
#            B: cat waiting for input in a raw pty for 2 s (compare the cpu figures: every
#               wake-up of the program costs cpu that cat does not spend)
#   pipe     A: 300 conversions read through a pipe, one byte at a time
#            B: the same conversions read from a regular file, in blocks
#
# Usage: input_pairs.sh BUILD_DIR [RUNS]        time the pairs here (medians of wall seconds)
#        input_pairs.sh BUILD_DIR --print       one line per pair: NAME<TAB>A<TAB>B, for a tool
#                                               that times whole commands in pairs
set -euo pipefail
build="$(cd "$1" && pwd)"
mode="${2:-11}"
program="$build/zandrel"
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratch_root/zandrel-pairs.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Fixtures: the bytes of a start, and a script of 300 conversions ending at the menu.
(cd "$scratch" && "$program" </dev/null >start.txt 2>/dev/null) || true
{
  echo d
  for value in $(seq -150 149); do echo "$value"; done
  echo .1
} >"$scratch/conversions.txt"

names=(start idle pipe)
a_commands=(
  "sh -c 'cd $scratch && exec $program </dev/null'"
  "script -qec 'timeout 2 $program' /dev/null"
  "sh -c 'cd $scratch && rm -f RESULTS.TXT && cat conversions.txt | $program'"
)
b_commands=(
  "sh -c 'cd $scratch && exec cat start.txt'"
  "script -qec \"timeout 2 sh -c 'stty raw -echo; exec cat'\" /dev/null"
  "sh -c 'cd $scratch && rm -f RESULTS.TXT && $program < conversions.txt'"
)

if [ "$mode" = "--print" ]; then
  for i in "${!names[@]}"; do printf '%s\t%s\t%s\n' "${names[$i]}" "${a_commands[$i]}" "${b_commands[$i]}"; done
  trap - EXIT  # the printed commands use the fixtures
  echo "fixtures in $scratch (remove it when done)" >&2
  exit 0
fi

seconds() {  # wall seconds of one run of the command line $1
  local start end
  start=$(date +%s%N)
  sh -c "$1" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))e-6"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for i in "${!names[@]}"; do
  a_times=() b_times=()
  for _ in $(seq "$mode"); do
    a_times+=("$(seconds "${a_commands[$i]}")")
    b_times+=("$(seconds "${b_commands[$i]}")")
  done
  a=$(printf '%s\n' "${a_times[@]}" | median)
  b=$(printf '%s\n' "${b_times[@]}" | median)
  awk -v n="${names[$i]}" -v a="$a" -v b="$b" -v r="$mode" \
    'BEGIN { printf "%-6s A median %.4f s, B median %.4f s, A/B %.2f over %d runs\n", n, a, b, a / b, r }'
done
