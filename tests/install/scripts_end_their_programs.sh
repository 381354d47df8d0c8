#!/usr/bin/env bash
# A test script that sources owned_programs.sh ends every program it started: told to end by
# INT, TERM or HUP, killed outright, or ended with a program left running in the background. A
# stand-in script starts one program in the background and waits for one in the foreground; each
# notes its pid, and the script's EXIT trap removes the stand-in's folder as the real ones do.
# Usage: scripts_end_their_programs.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
helper="$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh")"
work="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-owned.XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/stand_in.sh" <<STAND_IN
set -euo pipefail
source "$helper"
trap 'rm -rf "\$1/folder"' EXIT
mkdir "\$1/folder"
bash -c 'exec sleep 300' &
echo \$! >>"\$1/pids"
if [ "\$2" = leave ]; then exit 0; fi
bash -c 'echo \$\$ >>"\$0/pids"; echo \$PPID >"\$0/script"; exec sleep 301' "\$1"
STAND_IN

# A process is gone once it has ended, reaped or not.
running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}
# Waits up to 10 s for CONDITION... to hold.
await() {
  local deadline=$((SECONDS + 10))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
gone() { ! running "$1"; }
both_started() { [ -s "$1/script" ] && [ "$(wc -l <"$1/pids")" -eq 2 ]; }
none_running() {
  local pid
  for pid in $(cat "$1/pids"); do gone "$pid" || return 1; done
}

# target signal status: the signal goes to the watcher (the program the test runner starts) or
# to the script it watches; "leave" is the script ending by itself with a program still running.
while read -r target signal status; do
  case="$target $signal"
  run="$work/run-$target-$signal"
  mkdir "$run"
  env --default-signal=INT bash "$work/stand_in.sh" "$run" "$([ "$signal" = leave ] && echo leave || echo wait)" &
  watcher=$!
  if [ "$signal" = leave ]; then
    await test -s "$run/pids" || fail "$case: the program did not start"
  else
    await both_started "$run" || fail "$case: the programs did not start"
    if [ "$target" = watcher ]; then kill "-$signal" "$watcher"; else kill "-$signal" "$(cat "$run/script")"; fi
  fi
  await gone "$watcher" || { fail "$case: the script did not end"; kill -KILL "$watcher"; }
  actual=0
  wait "$watcher" || actual=$?
  [ "$actual" = "$status" ] || fail "$case: status $actual, not $status"
  await none_running "$run" || fail "$case: a program it started still runs"
  if [ "$signal" != KILL ] && [ -e "$run/folder" ]; then fail "$case: the script's EXIT trap did not run"; fi
  for pid in $(cat "$run/pids"); do kill -KILL "$pid" 2>/dev/null || true; done
done <<'CASES'
watcher INT 130
watcher TERM 143
watcher HUP 129
script TERM 143
script KILL 137
script leave 0
CASES

[ "$failures" -eq 0 ] || exit 1
echo "every program ended with its script"
