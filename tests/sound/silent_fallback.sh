#!/usr/bin/env bash
# Where no sound server answers, or the sound library cannot be loaded, the farewell keeps its real
# length in silence: nothing on standard output or standard error, no sound daemon spawned, no wait
# beyond the sound's own length.
#
# Usage: silent_fallback.sh PLAYER
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
player="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

SOUND_NS=772389000     # 450 tone steps of 2048/1,193,180 s
# Start-up and scheduling, generously: on a busy machine every step the player reaches late starts
# the silent sink's time over, so the farewell stretches by its late wake-ups (more than a second
# under a CPU hog on every core). A connection or daemon that the sound library waited for would
# take longer still; how closely the steps keep time is measured in bench/, not here.
MAX_EXTRA_NS=10000000000

work="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-quiet.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$player" "$work/player"
unset PULSE_SERVER PULSE_SINK PULSE_CLIENTCONFIG PULSE_LOG PULSE_COOKIE DISPLAY LD_DEBUG LD_DEBUG_OUTPUT

# Runs the player in the environment given; checks its silence, status and length.
check_quiet_run() {
  local name="$1"
  shift
  local start end status elapsed
  start=$(date +%s%N)
  "$@" "$work/player" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  end=$(date +%s%N)
  elapsed=$((end - start))
  [ $status -eq 0 ] || fail "$name: exit status $status"
  [ -s "$work/$name.out" ] && fail "$name: wrote to standard output: $(head -c 300 "$work/$name.out")"
  [ -s "$work/$name.err" ] && fail "$name: wrote to standard error: $(head -c 300 "$work/$name.err")"
  [ $elapsed -ge $SOUND_NS ] || fail "$name: took ${elapsed} ns, less than the sound's ${SOUND_NS} ns"
  [ $elapsed -le $((SOUND_NS + MAX_EXTRA_NS)) ] || fail "$name: took ${elapsed} ns"
  echo "$name: ${elapsed} ns, status $status"
}

# 1. No server and a home directory that cannot be used: the sound library reports the home
#    directory on standard error unless it is kept quiet.
noisy_env=(env -u XDG_RUNTIME_DIR HOME=/proc/zandrel-no-home)
if [ -e /var/run/pulse/native ] || [ -e /run/pulse/native ]; then
  echo "a system-wide sound server runs here: the check without a home directory is left out"
else
  "${noisy_env[@]}" PULSE_LOG=0 "$work/player" >/dev/null 2>"$work/control.err"
  if [ -s "$work/control.err" ]; then
    echo "control: with its log on, the sound library says: $(head -n 1 "$work/control.err")"
  else
    fail "control: the sound library stayed quiet even with its log on; this run proves nothing"
  fi
  check_quiet_run no_home "${noisy_env[@]}"
fi
check_quiet_run unreachable_server env PULSE_SERVER="unix:$work/nowhere.sock"

# In silence the tones keep their time one by one, not only in their total length: no step of the
# sink that keeps the time comes back before its end.
if pacing="$("$work/player" --check-pacing 2>&1)"; then
  echo "pacing: every step kept its time"
else
  fail "pacing: $pacing"
fi

# The sound library is not there to load: empty stand-ins, found first, fail to load.
mkdir -p "$work/lib"
: >"$work/lib/libpulse.so.0"
: >"$work/lib/libpulse-simple.so.0"
LD_LIBRARY_PATH="$work/lib" LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/lib.trace" "$work/player" >/dev/null 2>&1
if cat "$work/lib.trace".* 2>/dev/null | grep -q "trying file=$work/lib/libpulse"; then
  echo "control: the sound library is looked up in the stand-ins first"
else
  fail "control: the stand-ins for the sound library were not tried; the check proves nothing"
fi
check_quiet_run missing_library env LD_LIBRARY_PATH="$work/lib" PULSE_SERVER="unix:$work/nowhere.sock"

# 2. No server at all, for a user whose configuration allows autospawn, with a stand-in daemon
#    that leaves a mark. The library never autospawns for root, so root runs this as nobody.
as_user=()
owner="$(id -u)"
if [ "$owner" -eq 0 ]; then
  if command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    owner=65534
  else
    echo "no setpriv: the autospawn check is left out"
  fi
fi
if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ]; then
  mkdir -p "$work/run" "$work/home"
  chown "$owner" "$work/run" "$work/home"
  chmod 700 "$work/run"
  cat >"$work/daemon" <<EOF
#!/bin/sh
touch "$work/run/spawned"
exit 1
EOF
  chmod 755 "$work/daemon"
  printf 'autospawn = yes\ndaemon-binary = %s\n' "$work/daemon" >"$work/client.conf"
  chmod 644 "$work/client.conf"
  spawn_env=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_CLIENTCONFIG="$work/client.conf")
  if command -v pactl >/dev/null; then
    "${as_user[@]}" "${spawn_env[@]}" pactl info >/dev/null 2>&1
    if [ -e "$work/run/spawned" ]; then
      echo "control: an ordinary client spawns the stand-in daemon"
      rm -f "$work/run/spawned"
    else
      fail "control: pactl did not spawn the stand-in daemon; the autospawn check proves nothing"
    fi
  fi
  check_quiet_run no_server "${as_user[@]}" "${spawn_env[@]}"
  [ -e "$work/run/spawned" ] && fail "no_server: the player spawned a sound daemon"
fi

[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
