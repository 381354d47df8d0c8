#!/usr/bin/env bash
# The program loads the sound library for its first tone and not before: a run that ends at the
# main menu loads none of it; a run that plays the farewell loads it then (no server answers here,
# so the tones keep their time in silence). The dynamic loader's own trace tells what was loaded.
#
# Usage: lazy_sound_library.sh PROGRAM
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
program="$(readlink -f "$1")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-lazy.XXXXXX")"
trap 'rm -rf "$work"' EXIT
unset PULSE_SINK PULSE_CLIENTCONFIG PULSE_LOG LD_DEBUG LD_DEBUG_OUTPUT
export PULSE_SERVER="unix:$work/nowhere.sock"
detach=()
command -v setsid >/dev/null && detach=(setsid --wait)  # no terminal to draw on

# Runs the program in a directory of its own with standard input from INPUT; the loader's trace
# goes to $work/NAME.trace.*, apart from the program's standard error. A run that ends with its
# input at a prompt exits with 1 and names that on standard error; a farewell says nothing.
run_traced() {
  local name="$1" input="$2" expected_status="$3"
  mkdir -p "$work/$name"
  (cd "$work/$name" &&
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/$name.trace" exec "${detach[@]}" "$program" \
      <"$input" >"$work/$name.out" 2>"$work/$name.err")
  local status=$?
  [ $status -eq "$expected_status" ] || fail "$name: exit status $status"
  if [ "$expected_status" -eq 0 ]; then
    [ -s "$work/$name.err" ] && fail "$name: wrote to standard error: $(head -c 300 "$work/$name.err")"
  else
    grep -q '^zandrel: Input past end of file in line ' "$work/$name.err" ||
      fail "$name: standard error does not name the end of input: $(head -c 300 "$work/$name.err")"
  fi
  cat "$work/$name.trace".* >"$work/$name.loaded" 2>/dev/null
  grep -q 'file=libc\.so' "$work/$name.loaded" ||
    fail "$name: the loader's trace does not show the start; this run proves nothing"
}

# 1. Empty input: the main menu is drawn, the end of input ends the program at its prompt.
run_traced menu_only /dev/null 1
grep -q 'Select option \[D,A,R,H,Q\]? ' "$work/menu_only.out" || fail "menu_only: the menu was not reached"
if grep -q 'libpulse' "$work/menu_only.loaded"; then
  fail "menu_only: the sound library was loaded: $(grep -m 1 libpulse "$work/menu_only.loaded")"
else
  echo "menu_only: no sound library loaded"
fi

# 2. Q at the menu: the farewell's first tone loads it.
printf 'q\n' >"$work/quit.in"
run_traced farewell "$work/quit.in" 0
if grep -q 'file=libpulse-simple\.so\.0 .*dynamically loaded' "$work/farewell.loaded"; then
  echo "farewell: the sound library was loaded for the tones"
else
  fail "farewell: the sound library was never loaded"
fi

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
