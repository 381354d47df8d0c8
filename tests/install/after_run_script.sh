#!/usr/bin/env bash
# A newcomer's path: scripts/run.sh in a copy of the source tree builds and runs the program (here
# on the reply "q", so it quits at once), and then `cmake --install build --prefix DIR` installs
# that build, with a working program and every file in place.
# Usage: after_run_script.sh SOURCE_DIR VERSION
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/owned_programs.sh"
source_dir="$(cd "$1" && pwd)"
version="$2"
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/package_tree.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/zandrel"
source_tree "$source_dir" "$tree"

# No sound server: the farewell keeps its time silently.
printf 'q\n' | PULSE_SERVER="unix:$work/no-server" CMAKE_BUILD_PARALLEL_LEVEL="${ZANDREL_JOBS:-4}" "$tree/scripts/run.sh" >"$work/run.log" 2>&1 \
  || { tail -n 30 "$work/run.log"; fail "scripts/run.sh"; }
cmake --install "$tree/build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install after scripts/run.sh"; }
[ "$("$work/prefix/bin/zandrel" --version)" = "zandrel $version" ] || fail "the installed program's --version"
for file in libexec/zandrel/zandrel-command share/zandrel/ZANDREL.TXT share/man/man1/zandrel.1 \
  share/doc/zandrel/README.md share/doc/zandrel/NEWS.md share/doc/zandrel/copyright; do
  [ -f "$work/prefix/$file" ] || fail "no $file"
done
echo "scripts/run.sh's build installs: $(grep -c '^-- Installing: ' "$work/install.log") files under the prefix"
