#!/usr/bin/env bash
# Benchmark, Windows build under wine: start-up. zandrel.exe with an empty redirected input (it
# starts, writes the menu, finds the input's end at the first prompt and ends) against
# windows_hello.exe, a plain console program that prints one line and ends. Each round times both
# in turn; the figures are the minimum, median and maximum over the rounds, and the ratio of the
# medians. What zandrel.exe adds to a plain program's start is its own: the DLLs it loads at start
# (only the system's kernel and C runtime; winmm.dll waits for the first tone) and its first frame.
#
# Usage: windows_startup_bench.sh [--build DIR] [--rounds R] [--cpu LIST]
#   DIR: the Windows build (zandrel.exe, windows_hello.exe; -DZANDREL_BENCH=ON), by default the
#   checkout's build/windows; --cpu pins every timed command (taskset -c). Uses WINEPREFIX when
#   set, else a fresh prefix of its own.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build/windows"
rounds=31
pin=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --cpu) pin=(taskset -c "$2"); shift 2 ;;
    *) break ;;
  esac
done
build="$(cd "$build" && pwd)"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix="$(mktemp -d)"
  export WINEPREFIX="$own_prefix"
  wineboot -i >/dev/null 2>&1
fi
folder="$(mktemp -d)"
end() {
  rm -rf "$folder"
  if [ -n "$own_prefix" ]; then wineserver -k 2>/dev/null || true; rm -rf "$own_prefix"; fi
}
trap end EXIT
wineserver -p 2>/dev/null || true  # one server for every run: its start-up stays out of the timings
export PULSE_SERVER="unix:$folder/no-server"

source "$here/round_timing.sh"
run_program() { (cd "$folder" && { "${pin[@]}" wine "$build/zandrel.exe" </dev/null >/dev/null 2>&1 || [ $? -eq 1 ]; }); }
run_hello() { (cd "$folder" && "${pin[@]}" wine "$build/windows_hello.exe" >/dev/null 2>&1); }

run_program; run_hello  # untimed: wine maps the files once
programs="" hellos=""
for _ in $(seq "$rounds"); do
  programs+="$(timed run_program)"$'\n'
  hellos+="$(timed run_hello)"$'\n'
done
median() { spread %s ' ' | awk '{ print $2 }'; }
printf 'start-up under wine, %d rounds%s (min / median / max):\n' "$rounds" "${pin:+, pinned to cpu ${pin[2]:-}}"
printf '  zandrel.exe       %s us\n' "$(spread %d ' / ' <<<"${programs%$'\n'}")"
printf '  windows_hello.exe %s us\n' "$(spread %d ' / ' <<<"${hellos%$'\n'}")"
awk -v p="$(median <<<"${programs%$'\n'}")" -v h="$(median <<<"${hellos%$'\n'}")" \
  'BEGIN { printf "  zandrel.exe / windows_hello.exe: %.2f x (the gap %.1f ms)\n", p / h, (p - h) / 1000 }'
