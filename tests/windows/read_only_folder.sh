#!/usr/bin/env bash
# zandrel.exe started in a folder it cannot write (a standard user's C:\Program Files): the bottom
# row says the record could not be written. As root, permissions do not stop a write, so the
# folder is made read-only by a bind mount in a mount namespace of the test's own; wine's server
# opens the files, so it runs in there too, on a copy of the wine prefix (its server is the
# copy's own). Skipped (77) where no namespace can be made.
#   read_only_folder.sh <console_driver.exe> <zandrel.exe>
set -u
driver="$1" program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="${WINEPREFIX:-$HOME/.wine}"
if ! unshare -m true 2>/dev/null; then
  echo "no mount namespace here: not tested"
  exit 77
fi
cp -a "$prefix" "$work/prefix"
mkdir -p "$work/folder"
status=0
# No sound server for these runs: the farewell keeps its time silently.
timeout 120 unshare -m --propagation private sh -c '
  mount --bind "$1/folder" "$1/folder" && mount -o remount,bind,ro "$1/folder" || exit 2
  cd "$1/folder" && WINEPREFIX="$1/prefix" PULSE_SERVER="unix:$1/no-server" \
    script -qec "wine \"$2\" \"$3\" read_only_folder \"$1/log.txt\"" /dev/null </dev/null >/dev/null 2>&1
  status=$?
  WINEPREFIX="$1/prefix" wineserver -k 2>/dev/null
  exit $status' sh "$work" "$driver" "$program" || status=$?
cat "$work/log.txt" 2>/dev/null || echo "no log (exit status $status)"
exit "$status"
