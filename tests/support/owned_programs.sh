# Sourced by a test script before it starts anything: the script runs again in a session of its
# own, watched by this first copy, and every program it starts is in that session's process group.
# When the script ends in any way (even by SIGKILL), the watcher kills what is left of the group.
# Told to end (INT, TERM, HUP), it kills the script's programs, then ends the script by TERM so
# that its EXIT trap removes its folder. A program that makes a session of its own leaves the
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
  end_owned_script() {
    trap - INT TERM HUP
    end_owned_programs
    kill -TERM "$owned_group" 2>/dev/null || true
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
