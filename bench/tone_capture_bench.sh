#!/usr/bin/env bash
# Benchmark: the farewell's timing and its captured sound, on an idle machine and with a busy
# process on every core. Prints the play_tone return jitter (from tone_timing_bench) and the
# capture's analysis, whose "gaps" line gives the largest gap in the sound.
#
# Usage: tone_capture_bench.sh BUILD_DIR [RUNS]
set -u
build="$1"
runs="${2:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
capture="$here/../tests/sound/capture_farewell.sh"
cores="$(nproc)"

for load in 0 "$cores"; do
  echo "=== silent timekeeping, $load busy processes"
  "$build/tone_timing_bench" --silent --load "$load" | sed 's/^/  /'
  for run in $(seq "$runs"); do
    echo "=== sound server, $load busy processes, run $run"
    bash "$capture" "$build/tone_timing_bench" "$build/farewell_analyser" --report \
      -- --require-sound --load "$load" | sed 's/^/  /'
  done
done
