#!/usr/bin/env bash
# A sound server that fails or goes away while the farewell plays: the stand-in sound library,
# found first, refuses one call. The speaker lets the stream go at once, makes no call on it after
# that, and keeps the rest of the farewell's time in silence: the farewell's full length, status 0,
# nothing on standard output or standard error.
#
# Usage: failing_sound_server.sh PLAYER STAND_IN_LIBRARY
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
player="$1"
stand_in="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

SOUND_NS=772389000        # 450 tone steps of 2048/1,193,180 s
MAX_EXTRA_NS=10000000000  # start-up and a busy machine's late wake-ups, generously

work="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-failing-sound.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/lib"
cp "$stand_in" "$work/lib/libpulse.so.0"
cp "$stand_in" "$work/lib/libpulse-simple.so.0"
unset PULSE_SERVER PULSE_SINK PULSE_CLIENTCONFIG PULSE_LOG
# A sanitizer's runtime wants to be the first library; here the stand-in is, on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# run NAME FAILING MIN_NS EXPECTED_LOG [OPTION]: the player with the call FAILING refused; its log
# of the stream's calls, with runs of writes counted ("write x450"), must match EXPECTED_LOG (a
# pattern: a break drops the tones still queued), and it must take at least MIN_NS. The player
# checks that its tones took their time from the first one's start on; the stand-in is loaded
# before the program starts, so that the first tone's opening of the sound takes next to none.
run() {
  local name="$1" failing="$2" min_ns="$3" expected="$4"
  shift 4
  local start end status elapsed log
  rm -f "$work/calls"
  start=$(date +%s%N)
  LD_LIBRARY_PATH="$work/lib" LD_PRELOAD="$work/lib/libpulse.so.0" ZANDREL_STAND_IN_FAIL="$failing" \
    ZANDREL_STAND_IN_LOG="$work/calls" "$player" --check-length "$@" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  end=$(date +%s%N)
  elapsed=$((end - start))
  log="$(uniq -c "$work/calls" 2>/dev/null | awk '{ print $2 ($1 > 1 ? " x" $1 : "") }' | paste -sd ' ')"
  [ $status -eq 0 ] || fail "$name: exit status $status"
  [ -s "$work/$name.out" ] && fail "$name: wrote to standard output: $(head -c 300 "$work/$name.out")"
  [ -s "$work/$name.err" ] && fail "$name: wrote to standard error: $(head -c 300 "$work/$name.err")"
  # shellcheck disable=SC2053  # the expected log is a pattern
  [[ "$log" == $expected ]] || fail "$name: the stream's calls were '$log', not '$expected'"
  [ $elapsed -ge "$min_ns" ] || fail "$name: took ${elapsed} ns, less than the sound's ${min_ns} ns"
  [ $elapsed -le $((min_ns + MAX_EXTRA_NS)) ] || fail "$name: took ${elapsed} ns"
  echo "$name: ${elapsed} ns, calls: $log"
}

# The control: nothing fails, every tone goes to the stand-in, which really is the one loaded.
run all_played "" $SOUND_NS "open write x450 drain free"
run refused_stream open $SOUND_NS "open"
run gone_at_the_first_tone write:1 $SOUND_NS "open write free"
run gone_mid_farewell write:200 $SOUND_NS "open write x200 free"
run gone_at_the_last_tone write:450 $SOUND_NS "open write x450 free"
run drain_refused drain $SOUND_NS "open write x450 drain free"
# Broken off: the flush drops what the server still holds; the second farewell follows on the
# stream, or in silence once the flush has failed. The break drops at most three queued tones.
AGAIN_NS=$((2 * SOUND_NS - 3 * SOUND_NS / 450))
run broken_off "" $AGAIN_NS "open write x4[45][0-9] flush write x450 drain free" --broken-off-and-again
run flush_refused flush $AGAIN_NS "open write x4[45][0-9] flush free" --broken-off-and-again

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
