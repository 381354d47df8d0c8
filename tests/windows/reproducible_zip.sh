#!/usr/bin/env bash
# Two Windows builds of one commit, in two folders of different names and depths, give
# byte-identical ZIP packages and SHA-256 files, with no SOURCE_DATE_EPOCH given: every time in
# the ZIP and each program's PE timestamp are the commit's.
# Usage: reproducible_zip.sh SOURCE_DIR [COMMIT]     (COMMIT: HEAD unless given)
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
commit="$(git -C "$source_dir" rev-parse "${2:-HEAD}")"
jobs="${ZANDREL_JOBS:-8}"
fail() { echo "FAIL: $*"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One build: a clone of the commit, cross-compiled, its programs packaged; prints the ZIP's path.
build_zip() {
  local tree="$1"
  git clone -q --no-checkout "$source_dir" "$tree"
  git -C "$tree" checkout -q --detach "$commit"
  env -u SOURCE_DATE_EPOCH cmake -S "$tree" -B "$tree/build" -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF >"$tree.log" 2>&1 ||
    { cat "$tree.log"; fail "configure $tree"; }
  env -u SOURCE_DATE_EPOCH cmake --build "$tree/build" -j"$jobs" >>"$tree.log" 2>&1 || { cat "$tree.log"; fail "build $tree"; }
  (cd "$tree/build" && env -u SOURCE_DATE_EPOCH cpack -G ZIP) >>"$tree.log" 2>&1 || { cat "$tree.log"; fail "cpack $tree"; }
  find "$tree/build" -maxdepth 1 -name 'zandrel-*-windows-x64.zip'
}
first="$(build_zip "$work/one/zandrel")"
second="$(build_zip "$work/a-second-folder/deeper/src")"
[ -f "$first" ] && [ -f "$second" ] || fail "no package"

if ! cmp -s "$first" "$second"; then
  echo "the two packages differ:"
  for zip in "$first" "$second"; do
    unzip -q -o "$zip" -d "$zip.contents"
    (cd "$zip.contents" && find . -type f -exec sha256sum {} + | sort -k 2)
    zipinfo "$zip"
  done
  fail "not reproducible"
fi
cmp -s "$first.sha256" "$second.sha256" || fail "the SHA-256 files differ"
(cd "$(dirname "$first")" && sha256sum -c --quiet "$(basename "$first").sha256") || fail "the SHA-256 file is not the ZIP's"

epoch="$(git -C "$source_dir" log -1 --format=%ct "$commit")"
stamp="$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')"
TZ=UTC zipinfo -T "$first" | grep -E '^[-d]' | grep -v -q " $(TZ=UTC date -d "@$epoch" '+%Y%m%d.%H%M')" &&
  fail "a file's time in the ZIP is not the commit's ($stamp)"
unzip -q "$first" -d "$work/unpacked"
for program in "$work"/unpacked/*/zandrel.exe "$work"/unpacked/*/tools/EDIT.COM; do
  [ "$(od -An -tu4 -j "$(( $(od -An -tu4 -j 60 -N4 "$program") + 8 ))" -N4 "$program" | tr -d ' ')" = "$epoch" ] ||
    fail "$(basename "$program")'s PE timestamp is not the commit's ($stamp)"
done
echo "reproducible: two builds of $(git -C "$source_dir" rev-parse --short "$commit") give one ZIP of $(wc -c <"$first") bytes:"
echo "  $(cat "$first.sha256")"
