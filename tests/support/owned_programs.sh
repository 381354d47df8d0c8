# Sourced by a test script before it starts anything: the script runs again in a session of its
# own, watched by this first copy, and every program it starts is in that session's process group.
# When the script ends in any way (even by SIGKILL), the watcher kills what is left of the group.
# Told to end (INT, TERM, HUP), it ends the script by TERM so that its EXIT trap removes its
# folder, then kills what is left. A program that makes a session of its own leaves the
# group and is the script's to end.
# The watched copy knows itself by its parent: a script that another one starts is watched too.
if [ "${ZANDREL_WATCHED_SCRIPT:-}" != "$PPID" ]; then
  ZANDREL_WATCHED_SCRIPT=$$ setsid bash "$0" "$@" <&0 &
  owned_group=$!
  # Kills every process of the group but the script itself (its pgrp is the third field after
  # the command's name in /proc/PID/stat).
  end_owned_programs() {
    local stat fields pid
    for stat in /proc/[0-9]*/stat; do
      { read -r stat <"$stat"; } 2>/dev/null || continue
      read -r -a fields <<<"${stat##*) }"
      pid="${stat%% *}"
      if [ "${fields[2]}" = "$owned_group" ] && [ "$pid" != "$owned_group" ]; then
        kill -KILL "$pid" 2>/dev/null || true
      fi
    done
  }
  # The script has ended once it is gone or a zombie.
  owned_script_running() {
    local stat
    { read -r stat <"/proc/$owned_group/stat"; } 2>/dev/null || return 1
    stat="${stat##*) }"
    [ "${stat%% *}" != Z ]
  }
  # TERM first, while its programs still run: the script ends at once and its EXIT trap runs
  # whole (killing a program first would end a set -e script on its own, racing the TERM through
  # its trap). A script that holds the TERM back has 5 s before its programs go.
  end_owned_script() {
    trap - INT TERM HUP
    kill -TERM "$owned_group" 2>/dev/null || true
    local tries=0
    while owned_script_running && [ "$tries" -lt 100 ]; do
      sleep 0.05
      tries=$((tries + 1))
    done
    end_owned_programs
    wait "$owned_group" || true
    kill -KILL -- "-$owned_group" 2>/dev/null || true
    exit "$1"
  }
  trap 'end_owned_script 130' INT
  trap 'end_owned_script 143' TERM
  trap 'end_owned_script 129' HUP
  owned_status=0
  wait "$owned_group" || owned_status=$?
  kill -KILL -- "-$owned_group" 2>/dev/null || true
  exit "$owned_status"
fi
