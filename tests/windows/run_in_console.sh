#!/usr/bin/env bash
# Runs the console driver under wine inside a pseudo-terminal of its own (wine gives a program a
# console only there), in a scratch directory, and shows its log.
#   run_in_console.sh <console_driver.exe> <zandrel.exe> <scenario>
set -euo pipefail
driver="$1" program="$2" scenario="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
no_console="FAILED: no console to share (run under a terminal)"
# Now and then wine gives the driver no console although it runs in a terminal: the driver then
# stops before it starts the program, its log saying only that, and the run is tried again, twice
# at the most. Any other failure stands.
for try in 1 2 3; do
  status=0
  rm -f log.txt
  # No sound server for these runs: the farewell keeps its time silently.
  PULSE_SERVER="unix:$work/no-server" timeout 120 script -qec "wine '$driver' '$program' $scenario log.txt" /dev/null \
    </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -ne 0 ] && [ "$try" -lt 3 ] && [ "$(tr -d '\r' 2>/dev/null <log.txt)" = "$no_console" ] || break
  echo "wine gave the driver no console ($scenario), try $((try + 1))"
done
cat log.txt 2>/dev/null || echo "no log (exit status $status)"
exit "$status"
