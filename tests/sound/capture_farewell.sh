#!/usr/bin/env bash
# Plays the farewell into a private sound server with a null sink, records the sink's monitor and
# checks the recording. Skips (exit 77) only when the sound server cannot start at all; a run that
# fails is tried once more, for a heavily loaded machine.
#
# Usage: capture_farewell.sh PLAYER ANALYSER [--program] [--keep DIR] [--report] [-- PLAYER_ARGS...]
#   --program   PLAYER is the program itself: it runs in a scratch working directory, in a session
#               of its own (no terminal to draw on), with standard input "q" and a line end, so the
#               main menu takes Q and the farewell ends the program; it must end with status 0 and
#               write nothing to standard error
#   --keep DIR  leave the capture and the server's log in DIR
#   --report    run once and print the analysis without judging it (for the benchmarks)
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"

player="$1"
analyser="$2"
shift 2
keep=""
report=""
program=""
player_args=(--require-sound)
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=1; shift ;;
    --keep) keep="$2"; shift 2 ;;
    --report) report="--report"; shift ;;
    --) shift; player_args=("$@"); break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

# The program runs in a working directory of its own.
[ -n "$program" ] && player="$(readlink -f "$player")"

SKIP=77
for tool in pulseaudio pactl parec; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/zandrel-sound.XXXXXX")"
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_SERVER="unix:$work/pulse.sock"
unset PULSE_SINK PULSE_SOURCE PULSE_CLIENTCONFIG PULSE_LOG

server=""
recorder=""
stop_process() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill -INT "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  stop_process "$recorder"
  stop_process "$server"
  if [ -n "$keep" ]; then
    mkdir -p "$keep" && cp "$work"/*.raw "$work"/*.log "$keep"/ 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# -n: none of the default modules; the null sink renders at 48 kHz mono s16 as the player sends,
# so the monitor hands back the samples unchanged.
pulseaudio -n --daemonize=no --system=false --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --log-target=stderr \
  -L "module-null-sink sink_name=zsink format=s16le rate=48000 channels=1 norewinds=1" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
  >"$work/server.log" 2>&1 &
server=$!
up=""
for _ in $(seq 100); do
  kill -0 "$server" 2>/dev/null || break
  if pactl info >/dev/null 2>&1; then up=1; break; fi
  sleep 0.1
done
if [ -z "$up" ]; then
  echo "SKIP: the sound server did not start"
  sed 's/^/  server: /' "$work/server.log"
  exit $SKIP
fi

# The farewell through the player, which exits with 3 when no server took its stream.
play_with_player() {
  "$player" "${player_args[@]}"
  local played=$?
  [ $played -eq 0 ] && return 0
  echo "the player failed with status $played (3: it did not reach the sound server)"
  return 1
}

# The farewell through the program: Q at the main menu.
play_with_program() {
  local dir="$work/program-$1"
  mkdir -p "$dir"
  printf 'q\n' >"$dir/input"
  local detach=()
  command -v setsid >/dev/null && detach=(setsid --wait)
  (cd "$dir" && exec "${detach[@]}" "$player" <input >output 2>errors)
  local status=$?
  if [ $status -ne 0 ]; then
    echo "the program ended with status $status"
  elif [ -s "$dir/errors" ]; then
    echo "the program wrote to standard error:"
  else
    return 0
  fi
  head -c 2000 "$dir/errors" | sed 's/^/  stderr: /'
  return 1
}

attempt() {
  local capture="$work/capture-$1.raw"
  parec --device=zsink.monitor --format=s16le --rate=48000 --channels=1 --raw --latency-msec=10 \
    >"$capture" 2>"$work/recorder-$1.log" &
  recorder=$!
  local listening=""
  for _ in $(seq 100); do
    if [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; then listening=1; break; fi
    sleep 0.05
  done
  [ -n "$listening" ] || { echo "the recorder did not connect"; return 1; }
  # An idle null sink runs seconds ahead of real time; suspending it restarts its clock now. From
  # then on the capture gains a sample for every moment, a recorder's latency later.
  pactl suspend-sink zsink 1 && pactl suspend-sink zsink 0
  local clock_start
  clock_start=$(date +%s%N)
  sleep 0.1
  if [ -n "$program" ]; then play_with_program "$1"; else play_with_player; fi
  local played=$?
  # The capture holds everything up to the end of the sound and a margin of silence after it
  # (0.3 s): 96 bytes a millisecond, however late the recorder is on a busy machine.
  local wanted=$((($(date +%s%N) - clock_start + 300000000) * 96 / 1000000))
  for _ in $(seq 200); do
    [ "$(stat -c %s "$capture" 2>/dev/null || echo 0)" -ge "$wanted" ] && break
    sleep 0.05
  done
  stop_process "$recorder"
  recorder=""
  [ $played -eq 0 ] || return 1
  "$analyser" "$capture" $report
}

if [ -n "$report" ]; then
  attempt 1
  exit $?
fi
attempt 1 && exit 0
echo "--- the first capture failed; trying once more"
attempt 2
