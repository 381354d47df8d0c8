#!/usr/bin/env bash
# Where no sound device opens, zandrel.exe's farewell keeps its real length in silence. A run that
# ends at once without a tone (the Notepad notice's key wait finds the input's end) gives wine's
# start-up and end; the farewell run must take the sound's length more than that, and not much
# more (no device that hung).
#   silent_farewell.sh <zandrel.exe>
set -u
program="$1"
SOUND_NS=772389000       # 450 tone steps of 2048/1,193,180 s
MARGIN_NS=1200000000     # scheduling under wine on a loaded machine
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PULSE_SERVER="unix:$work/nowhere.sock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

timed_run() {  # name, input: prints the elapsed nanoseconds
  local start end status
  mkdir -p "$work/$1"
  printf "$2" >"$work/$1/input"
  start=$(date +%s%N)
  (cd "$work/$1" && wine "$program" <input >output 2>errors)
  status=$?
  end=$(date +%s%N)
  [ $status -eq 0 ] || fail "$1: exit status $status"
  echo $((end - start))
}

timed_run warm 'r\nw\n' >/dev/null  # the first start of a fresh prefix is slower
quick=$(timed_run quick 'r\nw\n')
farewell=$(timed_run farewell 'q\n')
extra=$((farewell - quick))
echo "quit at once: $quick ns; farewell: $farewell ns; difference $extra ns (the sound: $SOUND_NS ns)"
[ "$(cat "$work/farewell/output")" = "Select option [D,A,R,H,Q]? q" ] || fail "output: $(head -c 200 "$work/farewell/output")"
[ -e "$work/farewell/RESULTS.TXT" ] && fail "a results file appeared"
[ $extra -ge $((SOUND_NS - 50000000)) ] || fail "the farewell took only $extra ns beyond a quick run"
[ $extra -le $((SOUND_NS + MARGIN_NS)) ] || fail "the farewell took $extra ns beyond a quick run"
exit $((failures > 0))
