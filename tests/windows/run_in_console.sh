#!/usr/bin/env bash
# Runs the console driver under wine inside a pseudo-terminal of its own (wine gives a program a
# console only there), in a scratch directory, and shows its log.
#   run_in_console.sh <console_driver.exe> <zandrel.exe> <scenario>
set -euo pipefail
driver="$1" program="$2" scenario="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
# No sound server for these runs: the farewell keeps its time silently.
PULSE_SERVER="unix:$work/no-server" timeout 120 script -qec "wine '$driver' '$program' $scenario log.txt" /dev/null \
  </dev/null >/dev/null 2>&1 || status=$?
cat log.txt 2>/dev/null || echo "no log (exit status $status)"
exit "$status"
