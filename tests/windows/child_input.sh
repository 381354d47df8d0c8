#!/usr/bin/env bash
# With standard input redirected, a command started by the file actions reads exactly the input
# zandrel.exe has not read: F runs "DEL RESULTS.TXT /P", and cmd.exe takes its answer "y" from the
# line after the F, from a file (read ahead in blocks and given back) and from a pipe (read a byte
# at a time).
#   child_input.sh <zandrel.exe>
set -u
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PULSE_SERVER="unix:$work/no-server"
failures=0
# Each input with LF line ends and with CR LF: the LF of a CR LF is part of the line end, also on a
# pipe that wine cannot look into (its LF handed on would be an empty reply to cmd.exe's question,
# asked again for ever).
for ends in lf crlf; do
if [ "$ends" = lf ]; then printf 'f\ny\n' >"$work/input"; else printf 'f\r\ny\r\n' >"$work/input"; fi
for how in file pipe; do
  how="$how-$ends"
  mkdir -p "$work/$how"
  printf 'old record\r\n' >"$work/$how/RESULTS.TXT"
  status=0
  if [ "${how%-*}" = file ]; then
    (cd "$work/$how" && timeout 30 wine "$program" <"$work/input" >output 2>/dev/null) || status=$?
  else
    (cd "$work/$how" && cat "$work/input" | timeout 30 wine "$program" >output 2>/dev/null) || status=$?
  fi
  if [ $status -ne 0 ]; then
    echo "$how: exit status $status"
    failures=$((failures + 1))
  elif [ -e "$work/$how/RESULTS.TXT" ]; then
    echo "$how: RESULTS.TXT is still there; the command did not get its answer"
    failures=$((failures + 1))
  else
    echo "$how: the command read \"y\" and deleted RESULTS.TXT"
  fi
  head -c 300 "$work/$how/output" | sed 's/^/  output: /'
  echo
done
done
exit $((failures > 0))
