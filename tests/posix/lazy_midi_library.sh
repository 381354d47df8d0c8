#!/usr/bin/env bash
# The program loads the MIDI library only when a MIDI option asks for it: it is not among the
# libraries the program is linked with, a run of the screens loads none of it, and --ports loads
# it (no MIDI system runs here: the line on standard error and exit 1). The dynamic loader's own
# trace tells what was loaded.
#
# Usage: lazy_midi_library.sh PROGRAM
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
program="$(readlink -f "$1")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-lazy-midi.XXXXXX")"
trap 'rm -rf "$work"' EXIT
unset LD_DEBUG LD_DEBUG_OUTPUT
export JACK_DEFAULT_SERVER="zandrel-nowhere-$$"  # no JACK server answers to this name
detach=()
command -v setsid >/dev/null && detach=(setsid --wait)  # no terminal to draw on

if readelf -d "$program" | grep -q 'NEEDED.*rtmidi'; then
  fail "the program is linked with the MIDI library: $(readelf -d "$program" | grep rtmidi)"
fi

# Runs the program with ARGS in a directory of its own, standard input from /dev/null; the
# loader's trace goes to $work/NAME.loaded.
run_traced() {
  local name="$1" expected_status="$2"
  shift 2
  mkdir -p "$work/$name"
  (cd "$work/$name" &&
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/$name.trace" exec "${detach[@]}" "$program" "$@" \
      </dev/null >"$work/$name.out" 2>"$work/$name.err")
  local status=$?
  [ $status -eq "$expected_status" ] || fail "$name: exit status $status: $(head -c 300 "$work/$name.err")"
  cat "$work/$name.trace".* >"$work/$name.loaded" 2>/dev/null
  grep -q 'file=libc\.so' "$work/$name.loaded" ||
    fail "$name: the loader's trace does not show the start; this run proves nothing"
}

# 1. The screens: the main menu, then the end of input at its prompt.
run_traced screens 1
grep -q 'Select option \[D,A,R,H,Q\]? ' "$work/screens.out" || fail "screens: the menu was not reached"
if grep -q 'rtmidi' "$work/screens.loaded"; then
  fail "screens: the MIDI library was loaded: $(grep -m 1 rtmidi "$work/screens.loaded")"
else
  echo "screens: no MIDI library loaded"
fi

# 2. --ports: the library is loaded, the line says that no MIDI system answers.
run_traced ports 1 --ports
if grep -q 'file=librtmidi\.so\.[0-9]* .*dynamically loaded' "$work/ports.loaded"; then
  echo "ports: the MIDI library was loaded"
else
  fail "ports: the MIDI library was never loaded"
fi
expected='zandrel: no MIDI system: neither the ALSA sequencer nor a JACK server answers'
[ "$(cat "$work/ports.err")" = "$expected" ] || fail "ports: standard error: $(head -c 600 "$work/ports.err")"
[ -s "$work/ports.out" ] && fail "ports: wrote to standard output: $(head -c 300 "$work/ports.out")"

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
