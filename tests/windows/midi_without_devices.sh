#!/usr/bin/env bash
# Under wine there is no MIDI device: zandrel.exe --ports says so and --send and --listen name the
# port that is not there, each with exit status 1; a refused value is still a usage error (2).
# Wine's own sound drivers write their lines on standard error too, so the program's line is
# looked for among them.
#   midi_without_devices.sh <zandrel.exe>
set -u
program="$(readlink -f "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check() {  # expected status, expected line, arguments...
  local status="$1" line="$2"
  shift 2
  (cd "$work" && wine "$program" "$@" </dev/null >out 2>err)
  local got=$? before=$failures
  [ $got -eq "$status" ] || fail "$*: exit status $got, not $status"
  grep -qxF "$line" <(tr -d '\r' <"$work/err") || fail "$*: no line '$line' on standard error: $(tail -c 300 "$work/err")"
  [ -s "$work/out" ] && fail "$*: wrote to standard output: $(head -c 200 "$work/out")"
  [ -e "$work/RESULTS.TXT" ] && fail "$*: a results file appeared"
  [ $failures -eq "$before" ] && echo "$*: $line (exit $got)"
}

check 1 "zandrel: no MIDI ports (Windows MIDI)" --ports
check 1 "zandrel: no MIDI output port 0 (0 listed)" --send 0 --nrpn 1624 --channel 3 -100
check 1 "zandrel: no MIDI output port matches 'synth'" --send synth --nrpn 12:88 0
check 1 "zandrel: no MIDI input port matches 'keys'" --listen keys --count 1
check 2 "zandrel: 8192: out of range (-8192 to 8191)" --send synth --nrpn 1 8192
exit $((failures > 0))
